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

// Alt keys for controls seen at once (a window's buttons and labels, or one menu's items), the same in
// both languages: each key is chosen from the control's English text, in the order given, as the first
// of these not used yet: a letter that begins a word of the text, any other letter of it, any letter,
// a digit. When all 36 are used, a control shares a key of another (Alt then moves between the two),
// one not in neverShared and not shared yet, or gets none when shareWhenFull is false (a null QChar). Texts that already
// carry a key ("About(&A)") keep it. used collects the keys, lower case.
QList<QChar> ChooseKeys(const QStringList& englishTexts, QSet<QChar>& used, const QSet<QChar>& neverShared = {},
                        bool shareWhenFull = true);

// A text with its Alt key: "&" before the key's letter where the text holds it as a letter of its own
// (an English text), else "(&K)" appended, before a closing colon, as Chinese texts carry their keys
// ("设备(&D)"). A text that already has a key, or a null key, gives the text unchanged.
QString WithKey(const QString& text, QChar key);

// The text without its Alt key: "(&K)" and "&" removed.
QString WithoutKey(const QString& text);

} // namespace vyr
