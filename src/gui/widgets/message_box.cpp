/*
 * Builds Qt message boxes titled with the application's title. Each box is widened by a spacer so
 * its title bar can show the whole title, and its text keeps MACs and menu paths from wrapping.
 * ShowMessage and AskYesNo both pass the text through UnbrokenText and call FitTitle before exec.
 */
#include "gui/widgets/message_box.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QRegularExpression>
#include <QSpacerItem>

#include "gui/app/application_title.h"

namespace vyr {

namespace {
// The window's icon, three title bar buttons and the frame's margins.
constexpr int TitleBarFurniture = 4 * 32 + 24;
} // namespace

int TitleBarWidth(const QString& title) {
    QFont font = QApplication::font();
    font.setBold(true);
    // A font set in pixels reports a point size of -1, so the pixel size is scaled instead.
    // Integer 6/5 matches the 1.2 of points: 15 px gives 18.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 1.2);
    else
        font.setPixelSize(font.pixelSize() * 6 / 5);
    // Example: a title 300 px wide in that font gives 300 + 4*32 + 24 = 452.
    return QFontMetrics(font).horizontalAdvance(title) + TitleBarFurniture;
}

void FitTitle(QMessageBox& box) {
    // QMessageBox sizes itself from its text and buttons; a spacer across its grid's columns holds it
    // as wide as the title needs.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    // A box whose layout is not a grid keeps its own width.
    if (!grid)
        return;
    const int margins = grid->contentsMargins().left() + grid->contentsMargins().right();
    // The spacer goes in a new row below all others and spans every column. Subtracting the
    // margins makes the grid, margins included, exactly TitleBarWidth wide. With the Minimum
    // policy the box can grow wider for a long text but not narrower, and the spacer adds no
    // height.
    grid->addItem(new QSpacerItem(TitleBarWidth(box.windowTitle()) - margins, 0, QSizePolicy::Minimum,
                                  QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

QString UnbrokenText(const QString& text) {
    // Six hex pairs joined by single spaces. Only the spaces inside a match are swapped one for
    // one, so unbroken keeps the length of text and the match positions stay valid in it.
    static const QRegularExpression mac(QStringLiteral("\\b[0-9A-Fa-f]{2}(?: [0-9A-Fa-f]{2}){5}\\b"));
    QString unbroken = text;
    QRegularExpressionMatchIterator it = mac.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        for (qsizetype i = match.capturedStart(); i < match.capturedEnd(); ++i)
            if (unbroken[i] == QLatin1Char(' '))
                unbroken[i] = QChar(0x00A0); // no-break space
    }
    unbroken.replace(QStringLiteral("->"), QStringLiteral("-\u2060>")); // word joiner
    return unbroken;
}

void ShowMessage(QWidget* parent, const QString& text, QMessageBox::Icon icon) {
    QMessageBox box(icon, ApplicationTitle(), UnbrokenText(text), QMessageBox::Ok, parent);
    FitTitle(box);
    box.exec();
}

bool AskYesNo(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Question, ApplicationTitle(), UnbrokenText(text), QMessageBox::Yes | QMessageBox::No,
                    parent);
    // No is both the default and the Escape button, so Enter or Escape answers No.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    FitTitle(box);
    return box.exec() == QMessageBox::Yes;
}

} // namespace vyr
