#include "core/text/terminal_text.h"

#include <gtest/gtest.h>

using vyr::LineFeeds;
using vyr::TerminalSafeText;

namespace {

struct TerminalCase {
    const char* name;
    QString text;
    QString oneLine; // with LineFeeds::Replace
    QString lines;   // with LineFeeds::Keep
};

TEST(TerminalText, ControlCharactersNeverReachTheTerminal) {
    const QString r(QChar::ReplacementCharacter);
    const TerminalCase cases[] = {
        {"Plain", "VYR-SX1900-K", "VYR-SX1900-K", "VYR-SX1900-K"},
        {"Chinese", QString::fromUtf8("串口服务器"), QString::fromUtf8("串口服务器"), QString::fromUtf8("串口服务器")},
        {"ClearScreen", "\x1b[2J\x1b[Hok", r + "[2J" + r + "[Hok", r + "[2J" + r + "[Hok"},
        {"TitleChange", "\x1b]0;pwned\x07", r + "]0;pwned" + r, r + "]0;pwned" + r},
        {"CarriageReturnOverwrites", "good\rEVIL", "good" + r + "EVIL", "good" + r + "EVIL"},
        {"LineFeedFakesARow", "a\nb", "a" + r + "b", "a\nb"},
        {"NulTabBackspaceDel", QString::fromLatin1("a\0b\tc\bd\x7f", 8), "a" + r + "b" + r + "c" + r + "d" + r,
         "a" + r + "b" + r + "c" + r + "d" + r},
        {"C1Csi", QString(QChar(0x9B)) + "31m", r + "31m", r + "31m"},
        {"BidiOverride", QString(QChar(0x202E)) + "cba", r + "cba", r + "cba"},
        {"BidiIsolate", QString(QChar(0x2066)) + "x" + QChar(0x2069), r + "x" + r, r + "x" + r},
        {"LatinAccentsKept", QString::fromUtf8("Münster é"), QString::fromUtf8("Münster é"),
         QString::fromUtf8("Münster é")},
    };
    for (const TerminalCase& row : cases) {
        EXPECT_EQ(TerminalSafeText(row.text), row.oneLine) << row.name;
        EXPECT_EQ(TerminalSafeText(row.text, LineFeeds::Keep), row.lines) << row.name;
    }
}

} // namespace
