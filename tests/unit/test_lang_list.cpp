/*
 * Tests TVyrLangList, which maps a key, or a text in either language, to the text of the current
 * language, using rows added in code and rows read from lang.txt. Matching uses
 * SameTextIgnoringCase, which folds ASCII letters but not the second byte of a double-byte GBK
 * character. LoadFromFile writes the built-in rows out when the file is missing, reads the file
 * and reports the outcome. It also sets UseChinese from IsChineseLocale, which each test feeds a
 * made-up environment.
 */
#include "core/lang/lang_list.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/lang/builtin_table.h"
#include "core/lang/lang_file.h"
#include "core/lang/locale.h"
#include "core/lang/text_search.h"
#include "lang_test_support.h"

using lang_test::Gbk;
using vyr::LangFileOutcome;
using vyr::TVyrLangList;

namespace {

// Holds only the given variables, so the locale tests never depend on the environment of the
// process running them.
QProcessEnvironment Env(std::initializer_list<std::pair<const char*, const char*>> vars) {
    QProcessEnvironment env;
    for (const auto& [name, value] : vars)
        env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    return env;
}

const QProcessEnvironment EnglishEnv = Env({{"LANG", "en_US.UTF-8"}});
const QProcessEnvironment ChineseEnv = Env({{"LANG", "zh_CN.UTF-8"}});

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ---- search without regard to letter case ----

struct SameTextCase {
    std::string Name;
    QByteArray A;
    QByteArray B;
    bool Same;
};

void PrintTo(const SameTextCase& c, std::ostream* os) {
    *os << c.Name;
}

class SameTextIgnoringCase : public testing::TestWithParam<SameTextCase> {};

// Each pair is compared in both orders, so the comparison must be symmetric.
TEST_P(SameTextIgnoringCase, ComparesAsTheRowSays) {
    EXPECT_EQ(vyr::SameTextIgnoringCase(GetParam().A, GetParam().B), GetParam().Same);
    EXPECT_EQ(vyr::SameTextIgnoringCase(GetParam().B, GetParam().A), GetParam().Same);
}

// Only A-Z and a-z fold: '@' and '`', like '[' and '{', differ by the same bit as a letter's two
// cases but stay different. Other non-ASCII bytes compare exactly, and a GBK lead byte takes its
// next byte along unfolded.
const SameTextCase SameTextCases[] = {
    {"Equal", "lang_Btn_Reset", "lang_Btn_Reset", true},
    {"AsciiCaseIgnored", "lang_Btn_Reset", "LANG_btn_rESET", true},
    {"DifferentLength", "Exit", "Exit ", false},
    {"DifferentLetter", "Exit", "Exiz", false},
    {"BothEmpty", "", "", true},
    {"GbkEqual", Gbk("固件升级"), Gbk("固件升级"), true},
    {"GbkDifferent", Gbk("固件升级"), Gbk("固件复位"), false},
    // 0xB0 0x41 and 0xB0 0x61 are two different characters whose second bytes look like 'A' and 'a'.
    {"GbkSecondByteNotFolded", "\xb0\x41", "\xb0\x61", false},
    {"AsciiAfterGbkFolded", Gbk("端口A"), Gbk("端口a"), true},
    {"NonAsciiExact", "\xe9", "\xc9", false},
    {"LoneLeadByteAtEnd", "x\x81", "X\x81", true},
    {"AtSignAndBacktickNotLetters", "@", "`", false},
    {"BracketAndBraceNotLetters", "[", "{", false},
};

INSTANTIATE_TEST_SUITE_P(Table, SameTextIgnoringCase, testing::ValuesIn(SameTextCases), lang_test::RowName());

// FindText gives the index of the first entry matching without regard to case, or -1 when none
// does, even for an empty list.
TEST(FindText, GivesTheFirstMatchingPosition) {
    const QByteArrayList list = {"OK", "Exit", "ok", "EXIT"};
    EXPECT_EQ(vyr::FindText(list, "exit"), 1);
    EXPECT_EQ(vyr::FindText(list, "Ok"), 0);
    EXPECT_EQ(vyr::FindText(list, "Cancel"), -1);
    EXPECT_EQ(vyr::FindText({}, ""), -1);
}

// ---- lookup order ----

// Built-in rows whose texts collide with other rows' keys and texts, and the fixture lang_order.txt:
//   ALPHA|文件甲|File Alpha      (shadows alpha, letter case aside)
//   zeta|文件泽塔|Beta           (its English text is the built-in key beta)
//   lang_Empty||                 (empty texts)
//   kappa|双行///文本|Two///lines
class LookupOrder : public testing::Test {
protected:
    // Each built-in row's key or text equals another row's key or text, so only the lookup order
    // decides the answer.
    void SetUp() override {
        List.AddText("alpha", Gbk("甲"), "Alpha");
        List.AddText("beta", "alpha", "Beta built-in");
        List.AddText("gamma", Gbk("丙"), "beta");
        List.AddText("delta", Gbk("丁"), "Same");
        List.AddText("epsilon", "Same", Gbk("戊"));
        List.AddText("dup", Gbk("一"), "One");
        List.AddText("DUP", Gbk("二"), "Two");
        List.AddText("lang_Empty", Gbk("空"), "Empty");
        List.AddText("eta", Gbk("文件泽塔"), "Eta");
        ASSERT_EQ(List.LoadFromFile(VYR_TEST_DATA_DIR "/lang_order.txt", EnglishEnv), LangFileOutcome::Read);
    }
    TVyrLangList List;
};

struct LookupCase {
    std::string Name;
    QByteArray Wanted;
    QByteArray Chinese; // answer while Chinese is current
    QByteArray English; // answer while English is current
};

void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << c.Name;
}

// Each parameter row gets fresh built-in rows and a freshly loaded file through the fixture's
// SetUp.
class LookupOrderTable : public LookupOrder, public testing::WithParamInterface<LookupCase> {};

// The wanted text is tried against file keys, then file Chinese texts, then file English texts,
// and only then against built-in keys, Chinese and English texts. Each column is searched through
// all rows before the next, and the first row wins. With no match, the wanted text comes back
// unchanged. For example, "Same" is delta's English and epsilon's Chinese; the Chinese column
// comes first, so epsilon's English is the answer.
TEST_P(LookupOrderTable, Answers) {
    List.UseChinese = true;
    EXPECT_EQ(List.GetText(GetParam().Wanted), GetParam().Chinese);
    List.UseChinese = false;
    EXPECT_EQ(List.GetText(GetParam().Wanted), GetParam().English);
    EXPECT_EQ(List.GetTextIn(GetParam().Wanted, true), GetParam().Chinese);
}

const LookupCase LookupCases[] = {
    {"FileRowShadowsBuiltinKeyIgnoringCase", "alpha", Gbk("文件甲"), "File Alpha"},
    {"BuiltinTextOfShadowedRowStillFound", Gbk("甲"), Gbk("甲"), "Alpha"},
    {"FileEnglishBeforeBuiltinKey", "beta", Gbk("文件泽塔"), "Beta"},
    {"FileChineseBeforeBuiltinChinese", Gbk("文件泽塔"), Gbk("文件泽塔"), "Beta"},
    {"KeyBeforeChineseText", "ALPHA", Gbk("文件甲"), "File Alpha"},
    {"BuiltinKeyBeforeBuiltinEnglish", "gamma", Gbk("丙"), "beta"},
    {"ChineseColumnBeforeEnglishColumn", "Same", "Same", Gbk("戊")},
    {"FirstOfDuplicateKeys", "Dup", Gbk("一"), "One"},
    {"EnglishTextGivesChinese", "Two", Gbk("二"), "Two"},
    {"ChineseTextGivesEnglish", Gbk("丁"), Gbk("丁"), "Same"},
    {"EmptyFileTextsShadow", "lang_Empty", "", ""},
    {"FileTripleSlashIsLineBreak", "kappa", Gbk("双行\n文本"), "Two\nlines"},
    {"UnknownKeyUnchanged", "lang_Btn_Resett", "lang_Btn_Resett", "lang_Btn_Resett"},
    {"UnknownGbkTextUnchanged", Gbk("在线设备数：3"), Gbk("在线设备数：3"), Gbk("在线设备数：3")},
    {"EmptyTextWithoutEmptyRowsIsEmpty", "", "", ""},
    {"SpacesMatter", " alpha", " alpha", " alpha"},
};

INSTANTIATE_TEST_SUITE_P(Table, LookupOrderTable, testing::ValuesIn(LookupCases), lang_test::RowName());

// An empty wanted text matches the first empty cell in lookup order. With only "k|English only",
// that is the empty Chinese cell. Adding a line without a separator gives an all-empty row whose
// empty key wins, since keys are searched before texts.
TEST(LangListEmptyText, FirstRowWithAnEmptyKeyOrTextAnswers) {
    struct {
        const char* Name;
        QByteArray File;
        QByteArray Chinese;
        QByteArray English;
    } const cases[] = {
        {"EmptyChineseText", "k|English only\r\n", "", "English only"},
        {"EmptyKeyBeforeEarlierEmptyText", "k|English only\r\nno separator\r\n", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        const QString path = dir.filePath("lang.txt");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.File);
        file.close();

        TVyrLangList list;
        list.AddText("b", "", "built-in");
        list.LoadFromFile(path, EnglishEnv);
        EXPECT_EQ(list.GetTextIn("", true), c.Chinese);
        EXPECT_EQ(list.GetTextIn("", false), c.English);
    }
}

// With no file loaded, the built-in row with an empty Chinese text answers.
TEST(LangListEmptyText, EmptyBuiltinTextAnswersWithoutFile) {
    TVyrLangList list;
    list.AddText("b", "", "built-in");
    EXPECT_EQ(list.GetTextIn("", false), "built-in");
}

TEST(LangList, StartsEnglishAndEmpty) {
    const TVyrLangList list;
    EXPECT_FALSE(list.UseChinese);
    EXPECT_TRUE(list.BuiltinKeys().isEmpty());
    EXPECT_TRUE(list.FileKeys().isEmpty());
    EXPECT_EQ(list.GetText("lang_Btn_Reset"), "lang_Btn_Reset");
}

// ---- loading the file ----

TEST(LangListLoad, MissingFileIsWrittenFromBuiltinRowsAndReadBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath("lang.txt");
    TVyrLangList list;
    vyr::FillBuiltinTable(list);
    // Created: the missing file is written from the 201 built-in rows and then read back, so they
    // become file rows, and all three file columns have the same length.
    EXPECT_EQ(list.LoadFromFile(path, EnglishEnv), LangFileOutcome::Created);
    EXPECT_EQ(ReadAll(path), vyr::LangFileText(vyr::BuiltinLangTable()));
    EXPECT_EQ(list.FileRows().size(), 201);
    EXPECT_EQ(list.FileRows(), list.BuiltinRows());
    EXPECT_EQ(list.FileKeys().size(), list.FileChinese().size());
    EXPECT_EQ(list.FileKeys().size(), list.FileEnglish().size());
}

TEST(LangListLoad, ExistingFileIsLeftUntouched) {
    QTemporaryDir dir;
    const QString path = dir.filePath("lang.txt");
    const QByteArray edited = "lang_Btn_Reset|Chongzhi|Restart\n";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(edited);
    file.close();

    TVyrLangList list;
    vyr::FillBuiltinTable(list);
    // Read: the file is not rewritten, and its one row shadows the built-in row with the same key.
    EXPECT_EQ(list.LoadFromFile(path, EnglishEnv), LangFileOutcome::Read);
    EXPECT_EQ(ReadAll(path), edited);
    EXPECT_EQ(list.FileRows().size(), 1);
    EXPECT_EQ(list.GetText("lang_Btn_Reset"), "Restart");
    EXPECT_EQ(list.GetText("lang_Btn_Default"), "Default Config") << "keys the file lacks come from the table";
}

TEST(LangListLoad, FileThatCannotBeWrittenLeavesBuiltinRows) {
    QTemporaryDir dir;
    TVyrLangList list;
    vyr::FillBuiltinTable(list);
    // NotCreated: the folder does not exist, so no file rows load and lookups use the built-in
    // rows, yet the Chinese locale still switches the language.
    EXPECT_EQ(list.LoadFromFile(dir.filePath("missing/lang.txt"), ChineseEnv), LangFileOutcome::NotCreated);
    EXPECT_TRUE(list.UseChinese) << "the locale is still taken";
    EXPECT_TRUE(list.FileKeys().isEmpty());
    EXPECT_EQ(list.GetText("lang_Btn_Reset"), Gbk("设备复位"));
}

TEST(LangListLoad, FolderInPlaceOfFileIsNotRead) {
    QTemporaryDir dir;
    TVyrLangList list;
    list.AddText("k", "c", "e");
    // NotRead: a folder stands where the file should be, so only the built-in row answers.
    EXPECT_EQ(list.LoadFromFile(dir.path(), EnglishEnv), LangFileOutcome::NotRead);
    EXPECT_TRUE(list.FileKeys().isEmpty());
    EXPECT_EQ(list.GetText("k"), "e");
}

TEST(LangListLoad, EmptyNameReadsNothing) {
    TVyrLangList list;
    list.AddText("k", "c", "e");
    // NoFile: an empty name reads nothing but still takes the locale.
    EXPECT_EQ(list.LoadFromFile(QString(), ChineseEnv), LangFileOutcome::NoFile);
    EXPECT_TRUE(list.UseChinese);
    EXPECT_EQ(list.GetText("k"), "c");
}

TEST(LangListLoad, LocaleChoosesTheLanguage) {
    for (const bool chinese : {false, true}) {
        TVyrLangList list;
        // UseChinese starts opposite to the locale, so the check below shows that LoadFromFile set
        // it.
        list.UseChinese = !chinese;
        list.LoadFromFile(VYR_TEST_DATA_DIR "/lang_order.txt", chinese ? ChineseEnv : EnglishEnv);
        EXPECT_EQ(list.UseChinese, chinese);
    }
}

// ---- the user's locale ----

struct LocaleCase {
    std::string Name;
    QProcessEnvironment Env;
    bool Chinese;
};

void PrintTo(const LocaleCase& c, std::ostream* os) {
    *os << c.Name;
}

class ChineseLocale : public testing::TestWithParam<LocaleCase> {};

TEST_P(ChineseLocale, IsDecided) {
    EXPECT_EQ(vyr::IsChineseLocale(GetParam().Env), GetParam().Chinese);
}

// A non-empty LC_ALL wins, then LC_MESSAGES, then LANG; other categories are ignored, and an empty
// value counts as unset. Only exactly zh_CN counts as Chinese, with an optional codeset after '.'
// and modifier after '@'. Other territories, zh alone, lower-case cn and longer or shorter names
// do not.
const LocaleCase LocaleCases[] = {
    {"LangZhCnUtf8", Env({{"LANG", "zh_CN.UTF-8"}}), true},
    {"LangZhCn", Env({{"LANG", "zh_CN"}}), true},
    {"LangZhCnGbk", Env({{"LANG", "zh_CN.GBK"}}), true},
    {"LangZhCnGb18030", Env({{"LANG", "zh_CN.GB18030"}}), true},
    {"LangZhCnModifier", Env({{"LANG", "zh_CN.UTF-8@pinyin"}}), true},
    {"LcAllZhCn", Env({{"LC_ALL", "zh_CN.UTF-8"}}), true},
    {"LcMessagesZhCn", Env({{"LC_MESSAGES", "zh_CN.UTF-8"}}), true},
    {"LcAllOverridesLang", Env({{"LC_ALL", "zh_CN.UTF-8"}, {"LANG", "en_US.UTF-8"}}), true},
    {"LcAllEnglishOverridesLang", Env({{"LC_ALL", "en_US.UTF-8"}, {"LANG", "zh_CN.UTF-8"}}), false},
    {"LcAllCOverridesLcMessages", Env({{"LC_ALL", "C"}, {"LC_MESSAGES", "zh_CN.UTF-8"}}), false},
    {"LcMessagesOverridesLang", Env({{"LC_MESSAGES", "zh_CN.UTF-8"}, {"LANG", "en_GB.UTF-8"}}), true},
    {"LcMessagesEnglishOverridesLang", Env({{"LC_MESSAGES", "de_DE.UTF-8"}, {"LANG", "zh_CN.UTF-8"}}), false},
    {"EmptyLcAllIsUnset", Env({{"LC_ALL", ""}, {"LANG", "zh_CN.UTF-8"}}), true},
    {"OtherCategoriesIgnored", Env({{"LC_CTYPE", "zh_CN.UTF-8"}, {"LANG", "en_US.UTF-8"}}), false},
    {"Taiwan", Env({{"LANG", "zh_TW.UTF-8"}}), false},
    {"HongKong", Env({{"LANG", "zh_HK.UTF-8"}}), false},
    {"Singapore", Env({{"LANG", "zh_SG.UTF-8"}}), false},
    {"ChineseWithoutTerritory", Env({{"LANG", "zh"}}), false},
    {"English", Env({{"LANG", "en_US.UTF-8"}}), false},
    {"CLocale", Env({{"LANG", "C"}}), false},
    {"PosixLocale", Env({{"LANG", "POSIX"}}), false},
    {"NothingSet", Env({}), false},
    {"Prefix", Env({{"LANG", "zh_CNX"}}), false},
    {"Suffix", Env({{"LANG", "xzh_CN"}}), false},
    {"ExtraPart", Env({{"LANG", "zh_CN_X"}}), false},
    {"LowerCaseTerritory", Env({{"LANG", "zh_cn"}}), false},
    {"AbbreviationOfOtherPlatform", Env({{"LANG", "CHS"}}), false},
};

INSTANTIATE_TEST_SUITE_P(Table, ChineseLocale, testing::ValuesIn(LocaleCases), lang_test::RowName());

} // namespace
