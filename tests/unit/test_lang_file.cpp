/*
 * Tests the lang.txt format. ParseLangText turns text into rows of key, Chinese text and English
 * text, EscapeLineBreaks and LangFileText turn rows back into text, and WriteLangFile and
 * ReadLangFile carry the rows through a file. Written files must read back as the same rows.
 * ReadLangFile's Complete flag separates a read from a file that could not be read.
 */
#include "core/lang/lang_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/lang/builtin_table.h"
#include "lang_test_support.h"

using lang_test::Gbk;
using vyr::LangRow;

namespace {

struct LineCase {
    std::string Name;
    QByteArray Text; // a whole lang.txt text
    QList<LangRow> Rows;
};

// gtest uses this PrintTo to print a parameter, so failure output shows the row's name rather than
// its raw bytes.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.Name;
}

class LangTextLines : public testing::TestWithParam<LineCase> {};

TEST_P(LangTextLines, GiveTheseRows) {
    EXPECT_EQ(vyr::ParseLangText(GetParam().Text), GetParam().Rows);
}

// A line ends at LF, dropping one CR before it; a lone CR is text. Empty lines and lines with ';'
// in the first column are skipped. The key runs to the first '|' and the Chinese text to the
// second; the English text is what follows the last '|'. So extra parts are dropped, one '|' gives
// an empty Chinese text, and none gives an all-empty row. In the texts, though not the key, each
// "///" becomes LF; nothing is trimmed.
const LineCase LineCases[] = {
    {"FullRow", Gbk("lang_Btn_Reset|设备复位|Device Reset"), {{"lang_Btn_Reset", Gbk("设备复位"), "Device Reset"}}},
    {"CrLfEndsTheLine", "k|c|e\r\nk2|c2|e2\r\n", {{"k", "c", "e"}, {"k2", "c2", "e2"}}},
    {"LfEndsTheLine", "k|c|e\nk2|c2|e2\n", {{"k", "c", "e"}, {"k2", "c2", "e2"}}},
    {"LastLineWithoutEnd", "k|c|e\nk2|c2|e2", {{"k", "c", "e"}, {"k2", "c2", "e2"}}},
    {"LoneCrIsText", "k|c\r|e\r", {{"k", "c\r", "e"}}},
    {"OnlyOneCrBeforeLfEndsTheLine", "k|c|e\r\r\n", {{"k", "c", "e\r"}}},
    {"EmptyLinesSkipped", "\n\r\n\nk|c|e\n\n", {{"k", "c", "e"}}},
    {"EmptyText", "", {}},
    {"CommentAtColumnZero", ";k|c|e\n;\n", {}},
    {"WrittenCommentLineSkipped", vyr::LangFileComment() + "\r\n", {}},
    {"SpaceThenSemicolonIsARow", " ;k|c|e", {{" ;k", "c", "e"}}},
    {"CommaIsNoComment", ",k|c|e", {{",k", "c", "e"}}},
    {"SemicolonLaterIsText", "k|c;d|e;", {{"k", "c;d", "e;"}}},
    {"NoSeparatorGivesEmptyRow", "just some text", {{"", "", ""}}},
    {"OneSeparatorGivesEnglishOnly", "k|text after", {{"k", "", "text after"}}},
    {"ThirdPartIgnored", "k|c|ignored|e", {{"k", "c", "e"}}},
    {"EverythingBetweenSecondAndLastIgnored", "k|c|x|y|e", {{"k", "c", "e"}}},
    {"TrailingSeparatorGivesEmptyEnglish", "k|c|e|", {{"k", "c", ""}}},
    {"OnlySeparators", "||", {{"", "", ""}}},
    {"EmptyKey", "|c|e", {{"", "c", "e"}}},
    {"EmptyChinese", "k||e", {{"k", "", "e"}}},
    {"NothingTrimmed", "  k | c |  e  ", {{"  k ", " c ", "  e  "}}},
    {"TripleSlashBecomesLf", "k|a///b|c///d///", {{"k", "a\nb", "c\nd\n"}}},
    {"FourSlashesLeaveOne", "k|a////b|x", {{"k", "a\n/b", "x"}}},
    {"TwoSlashesStay", "k|a//b|x", {{"k", "a//b", "x"}}},
    {"KeyKeepsTripleSlash", "a///b|c|d", {{"a///b", "c", "d"}}},
    {"DuplicateKeysGiveTwoRows", "k|1|one\nK|2|two", {{"k", "1", "one"}, {"K", "2", "two"}}},
    {"SeparatorSplitsBytewise", QByteArray("\x81|\xff\x00|\xfe", 6), {{"\x81", QByteArray("\xff\x00", 2), "\xfe"}}},
    {"ZeroBytesKept", QByteArray("k\0|c|e", 6), {{QByteArray("k\0", 2), "c", "e"}}},
};

INSTANTIATE_TEST_SUITE_P(Table, LangTextLines, testing::ValuesIn(LineCases), lang_test::RowName());

struct EscapeCase {
    std::string Name;
    QByteArray Text;
    QByteArray Escaped;
};

void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << c.Name;
}

class LangEscape : public testing::TestWithParam<EscapeCase> {};

TEST_P(LangEscape, WritesLineBreaksAsTripleSlash) {
    EXPECT_EQ(vyr::EscapeLineBreaks(GetParam().Text), GetParam().Escaped);
}

// CR LF and a lone LF both become "///", since a raw LF would end the row on reading. A lone CR is
// kept, so CR before CR LF leaves one CR.
const EscapeCase EscapeCases[] = {
    {"NoBreak", " Data has been sent.", " Data has been sent."},
    {"CrLf", "a\r\nb\r\n", "a///b///"},
    {"LoneLfWouldEndTheLine", "a\nb", "a///b"},
    {"LoneCrKept", "a\rb", "a\rb"},
    {"CrBeforeCrLf", "a\r\r\nb", "a\r///b"},
};

INSTANTIATE_TEST_SUITE_P(Table, LangEscape, testing::ValuesIn(EscapeCases), lang_test::RowName());

TEST(LangFileText, IsCommentThenOneCrLfLinePerRowInOrder) {
    const QList<LangRow> rows = {{"k1", Gbk("中文"), "English"}, {"k2", "two\r\nlines", "x"}};
    const QByteArray text = vyr::LangFileText(rows);
    // The comment line comes first, and every line, the comment line included, ends with CR LF.
    EXPECT_EQ(text, vyr::LangFileComment() + "\r\nk1|" + Gbk("中文") + "|English\r\nk2|two///lines|x\r\n");
}

TEST(LangFileComment, IsTheFormatLineInGbk) {
    // GBK of ";语言" spelt out, so a wrong code page shows here.
    EXPECT_TRUE(vyr::LangFileComment().startsWith(QByteArray::fromHex("3bd3efd1d4")));
    EXPECT_EQ(vyr::LangFileComment(),
              Gbk(";语言文件格式为: 名称|中文|英文，竖线分割，逗号与分号为注释，///为换行 空行自动忽略"));
}

TEST(LangFile, BuiltinRowsSurviveWriteAndRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("lang.txt");
    const QList<LangRow>& builtin = vyr::BuiltinLangTable();
    ASSERT_TRUE(vyr::WriteLangFile(path, builtin));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF")) << "no byte-order mark";
    // The comment plus one line per row gives builtin.size() + 1 breaks. Equal counts of CR LF and
    // LF show that no row kept a bare LF, so multi-line built-in texts were escaped.
    EXPECT_EQ(bytes.count("\r\n"), builtin.size() + 1);
    EXPECT_EQ(bytes.count('\n'), builtin.size() + 1) << "every line ends with CR LF";
    EXPECT_TRUE(bytes.contains(Gbk("\r\nlang_Btn_Reset|设备复位|Device Reset\r\n")));

    const vyr::LangFileRead read = vyr::ReadLangFile(path);
    EXPECT_TRUE(read.Complete);
    EXPECT_EQ(read.Rows, builtin);
}

TEST(LangFile, WriteReplacesAnExistingFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("lang.txt");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The old content is longer than the new text, so any leftover bytes would read as extra rows.
    old.write(QByteArray(5000, 'x'));
    old.close();
    ASSERT_TRUE(vyr::WriteLangFile(path, {{"k", "c", "e"}}));
    EXPECT_EQ(vyr::ReadLangFile(path).Rows, (QList<LangRow>{{"k", "c", "e"}}));
}

TEST(LangFile, WriteIntoAMissingFolderFails) {
    QTemporaryDir dir;
    EXPECT_FALSE(vyr::WriteLangFile(dir.filePath("missing/lang.txt"), vyr::BuiltinLangTable()));
}

TEST(LangFile, MalformedFixtureReadsEveryLineByTheRules) {
    // Each fixture line tests one rule from the table above, and Complete stays true however odd
    // the lines are.
    const vyr::LangFileRead read = vyr::ReadLangFile(VYR_TEST_DATA_DIR "/lang_malformed.txt");
    EXPECT_TRUE(read.Complete);
    const QList<LangRow> expected = {
        {"", "", ""},
        {"one", "", "separator"},
        {" ;not", "a", "comment"},
        {"k", "c", "e"},
        {"", "", ""},
        {"lone\rcr", "x", "y\r"},
        {"\x81", QByteArray("\xff\x00", 2), "\xfe"},
        {Gbk("末行"), Gbk("没有"), Gbk("换行")},
    };
    EXPECT_EQ(read.Rows, expected);
}

TEST(LangFile, UnreadableNamesGiveNoRows) {
    QTemporaryDir dir;
    const vyr::LangFileRead missing = vyr::ReadLangFile(dir.filePath("absent.txt"));
    EXPECT_FALSE(missing.Complete);
    EXPECT_TRUE(missing.Rows.isEmpty());

    // A folder, like a missing file, gives Complete false, while an empty name counts as complete
    // with nothing read.
    const vyr::LangFileRead folder = vyr::ReadLangFile(dir.path());
    EXPECT_FALSE(folder.Complete);
    EXPECT_TRUE(folder.Rows.isEmpty());

    const vyr::LangFileRead none = vyr::ReadLangFile(QString());
    EXPECT_TRUE(none.Complete) << "an empty name reads nothing, quietly";
    EXPECT_TRUE(none.Rows.isEmpty());
}

TEST(LangFile, LongLineIsOneRow) {
    const QByteArray english(200000, 'e');
    const QList<LangRow> rows = vyr::ParseLangText("k|c|" + english + "\r\n");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].English, english);
}

} // namespace
