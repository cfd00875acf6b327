#pragma once
#include <QList>
#include <QSet>
#include <QString>

class QLabel;

namespace vyr {

// Gives each label an Alt shortcut to its buddy: "&" before the first ASCII letter of its text that
// no other shortcut of the window uses yet (used collects them, lower case). A text without a free
// ASCII letter (most Chinese texts) gets none. Texts come from the language table and carry no "&".
void AssignMnemonics(const QList<QLabel*>& labels, QSet<QChar>& used);

// The letters of the "&x" shortcuts in a text, lower case ("Device(&D)" gives d).
QSet<QChar> MnemonicLetters(const QString& text);

} // namespace vyr
