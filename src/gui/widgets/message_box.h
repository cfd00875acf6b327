#pragma once
#include <QMessageBox>
#include <QString>

class QWidget;

namespace vyr {

// Message boxes titled with the application's title, wide enough that the window system shows the
// whole title: a box is as wide as its text, and a short text would cut a long title ("VYR-SX19...").

// The width a window needs for its title bar to show the title whole: the title in a bold font a size
// larger than the application's (as title bars draw it), with room for the window's icon and buttons.
int TitleBarWidth(const QString& title);

// Widens the box to TitleBarWidth of its title (it keeps growing with a longer text).
void FitTitle(QMessageBox& box);

// A box's text with what must be read in one piece kept on one line: a MAC ("02 77 01 05 00 00") gets
// non-breaking spaces and a menu path ("Device->Firmware upgrade") a word joiner after its hyphen. A
// box wraps its text at spaces and after hyphens.
QString UnbrokenText(const QString& text);

// A box with the text and OK.
void ShowMessage(QWidget* parent, const QString& text, QMessageBox::Icon icon = QMessageBox::NoIcon);

// A question with Yes and No (No by default, and on Escape); true for Yes.
bool AskYesNo(QWidget* parent, const QString& text);

} // namespace vyr
