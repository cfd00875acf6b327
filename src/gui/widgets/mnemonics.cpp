#include "gui/widgets/mnemonics.h"

#include <QLabel>

namespace vyr {

namespace {
bool IsAsciiLetter(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}
bool IsAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool HasKey(const QString& text) {
    return !MnemonicLetters(text).isEmpty();
}

// The letters of a text, those that begin a word first.
QList<QChar> OwnLetters(const QString& english) {
    QList<QChar> initials, others;
    for (qsizetype i = 0; i < english.size(); ++i) {
        const QChar c = english[i].toLower();
        if (!IsAsciiLetter(c))
            continue;
        // A word begins after a non-letter or at a capital inside a word ("FlowControl", "SubnetMask").
        const bool initial = i == 0 || !english[i - 1].isLetter() || (english[i].isUpper() && english[i - 1].isLower());
        (initial ? initials : others).append(c);
    }
    return initials + others;
}

// Every key, letters first.
QList<QChar> AllKeys() {
    QList<QChar> all;
    for (char c = 'a'; c <= 'z'; ++c)
        all.append(QLatin1Char(c));
    for (char c = '1'; c <= '9'; ++c)
        all.append(QLatin1Char(c));
    all.append(QLatin1Char('0'));
    return all;
}

} // namespace

QList<QChar> ChooseKeys(const QStringList& englishTexts, QSet<QChar>& used, const QSet<QChar>& neverShared,
                        bool shareWhenFull) {
    QList<QChar> keys(englishTexts.size());
    // Texts that carry their own key keep it; it is taken before any other is chosen.
    for (qsizetype i = 0; i < englishTexts.size(); ++i)
        if (const QSet<QChar> own = MnemonicLetters(englishTexts[i]); !own.isEmpty()) {
            keys[i] = *own.cbegin();
            used.unite(own);
        }
    const auto take = [&](qsizetype i, const QList<QChar>& candidates, const QSet<QChar>& taken) {
        for (const QChar c : candidates)
            if (!taken.contains(c)) {
                keys[i] = c;
                used.insert(c);
                return;
            }
    };
    // First every text that can have a letter of its own, then the others any free key, so that a
    // key shown after a text ("(&K)") takes no letter a later text holds.
    for (qsizetype i = 0; i < englishTexts.size(); ++i)
        if (keys[i].isNull())
            take(i, OwnLetters(englishTexts[i]), used);
    for (qsizetype i = 0; i < englishTexts.size(); ++i)
        if (keys[i].isNull())
            take(i, AllKeys(), used);
    // All 36 are used: a key is shared, not one of neverShared, and one that only one other text holds
    // where there is one (two texts on a key are reached by pressing it twice, three by three times).
    if (shareWhenFull)
        for (qsizetype i = 0; i < englishTexts.size(); ++i) {
            if (!keys[i].isNull())
                continue;
            QSet<QChar> sharedAlready = neverShared;
            for (const QChar key : keys)
                if (!key.isNull() && keys.count(key) > 1)
                    sharedAlready.insert(key);
            const QList<QChar> candidates = OwnLetters(englishTexts[i]) + AllKeys();
            take(i, candidates, sharedAlready);
            if (keys[i].isNull())
                take(i, candidates, neverShared);
        }
    return keys;
}

QString WithKey(const QString& text, QChar key) {
    if (key.isNull() || HasKey(text) || text.trimmed().isEmpty())
        return text;
    // In a text of ASCII letters the key marks its own letter, at a word's beginning where it can.
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii && (IsAsciiLetter(key) || IsAsciiDigit(key))) {
        qsizetype at = -1;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i].toLower() != key)
                continue;
            const bool initial =
                i == 0 || !text[i - 1].isLetter() || (text[i].isUpper() && text[i - 1].isLower());
            if (initial) {
                at = i;
                break;
            }
            if (at < 0)
                at = i;
        }
        if (at >= 0)
            return text.left(at) + QLatin1Char('&') + text.mid(at);
    }
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == QLatin1Char(':') || text[end - 1] == QChar(0xFF1A) || text[end - 1] == QLatin1Char(' ')))
        --end;
    return text.left(end) + QStringLiteral("(&") + key.toUpper() + QLatin1Char(')') + text.mid(end);
}

QString WithoutKey(const QString& text) {
    QString plain = text;
    for (qsizetype i = 0; i + 3 < plain.size(); ++i)
        if (plain[i] == QLatin1Char('(') && plain[i + 1] == QLatin1Char('&') && plain[i + 3] == QLatin1Char(')')) {
            plain.remove(i, 4);
            break;
        }
    const qsizetype amp = plain.indexOf(QLatin1Char('&'));
    if (amp >= 0 && amp + 1 < plain.size() && plain[amp + 1] != QLatin1Char('&'))
        plain.remove(amp, 1);
    return plain;
}

QSet<QChar> MnemonicLetters(const QString& text) {
    QSet<QChar> letters;
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text[i] == QLatin1Char('&') && (IsAsciiLetter(text[i + 1]) || IsAsciiDigit(text[i + 1])))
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
                text.insert(i, QLatin1Char('&'));
                label->setText(text);
                break;
            }
        }
    }
}

} // namespace vyr
