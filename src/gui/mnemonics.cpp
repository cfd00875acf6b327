/*
 * Reads the "&x" letters already in a text and gives each label a free one, all calls of a window
 * sharing one lower-case set of taken letters.
 */
#include "gui/mnemonics.h"

#include <QLabel>

namespace vyr {

namespace {
bool IsAsciiLetter(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}
} // namespace

QSet<QChar> MnemonicLetters(const QString& text) {
    QSet<QChar> letters;
    // Stops one short of the end, so a trailing "&" counts for nothing.
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text[i] == QLatin1Char('&') && IsAsciiLetter(text[i + 1]))
            letters.insert(text[i + 1].toLower());
    return letters;
}

void AssignMnemonics(const QList<QLabel*>& labels, QSet<QChar>& used) {
    for (QLabel* label : labels) {
        QString text = label->text();
        if (text.contains(QLatin1Char('&')))
            continue; // already has one (or a literal "&" that must not become one)
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (IsAsciiLetter(c) && !used.contains(c.toLower())) {
                used.insert(c.toLower());
                // With p taken, "Port" becomes "P&ort"; the break follows at once, so the shifted
                // index is never reused.
                text.insert(i, QLatin1Char('&'));
                label->setText(text);
                break;
            }
        }
    }
}

} // namespace vyr
