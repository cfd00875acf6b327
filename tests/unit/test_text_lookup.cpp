#include "core/lang/text_lookup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>

#include "core/lang/builtin_table.h"
#include "core/lang/lang_file.h"
#include "lang_test_support.h"

using lang_test::Gbk;
using vyr::LangFileOutcome;
using vyr::TextLookup;

namespace {

QProcessEnvironment Env(const char* lang) {
    QProcessEnvironment env;
    env.insert("LANG", QString::fromLatin1(lang));
    return env;
}

const QProcessEnvironment EnglishEnv = Env("en_US.UTF-8");
const QProcessEnvironment ChineseEnv = Env("zh_CN.UTF-8");

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Every test leaves no language list behind.
class TextLookupTest : public testing::Test {
protected:
    void TearDown() override { vyr::FreeLangList(); }
    QTemporaryDir Dir;
};

// ---- the built-in table ----

TEST(BuiltinLangTable, HasItsRowsInOrderWithUniqueLangKeys) {
    const QList<vyr::LangRow>& table = vyr::BuiltinLangTable();
    ASSERT_EQ(table.size(), 201); // 107 of the program, then our own
    EXPECT_EQ(table[0].Key, "lang_Main_Title");
    EXPECT_EQ(table[6].Key, "lang_Menu_lang");
    EXPECT_EQ(table[82].Key, "lang_Upgrade_lblClientMAC");
    EXPECT_EQ(table[83].Key, "lang_Hint_DevNum");
    EXPECT_EQ(table[106].Key, "lang_Hint_VerIncompatible");
    EXPECT_EQ(table[107].Key, "lang_Upgrade_btnCancel");
    EXPECT_EQ(table[120].Key, "lang_Hint_UpNetError");
    EXPECT_EQ(table[122].Key, "lang_Menu_ApplySelected");
    EXPECT_EQ(table[173].Key, "lang_Fleet_ConfirmRestore");
    QSet<QByteArray> folded;
    for (const vyr::LangRow& row : table) {
        EXPECT_TRUE(row.Key.startsWith("lang_")) << row.Key.constData();
        folded.insert(row.Key.toLower());
    }
    EXPECT_EQ(folded.size(), table.size()) << "keys are unique, letter case aside";
}

TEST(BuiltinLangTable, TextsSurviveTheLanguageFile) {
    for (qsizetype i = 0; i < vyr::BuiltinLangTable().size(); ++i) {
        const vyr::LangRow& row = vyr::BuiltinLangTable()[i];
        SCOPED_TRACE(row.Key.constData());
        for (const QByteArray& text : {row.Key, row.Chinese, row.English}) {
            EXPECT_FALSE(text.isEmpty());
            EXPECT_FALSE(text.contains('|') || text.contains('\r') || text.contains('\n') || text.contains("///"));
            EXPECT_FALSE(text.startsWith(';'));
        }
        if (i != 6) { // the language switch caption offers the other language
            for (const char c : row.English)
                EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "English texts are ASCII";
        }
    }
}

TEST(BuiltinLangTable, ChineseTextsAreGbk) {
    const QList<vyr::LangRow>& table = vyr::BuiltinLangTable();
    // "搜索设备" spelt out from the code page's own table.
    EXPECT_EQ(table[15].Chinese, QByteArray::fromHex("cbd1cbf7c9e8b1b8"));
    for (const vyr::LangRow& row : table) {
        SCOPED_TRACE(row.Key.constData());
        QStringDecoder decoder("GBK");
        const QString text = decoder.decode(row.Chinese);
        EXPECT_FALSE(decoder.hasError());
        EXPECT_FALSE(row.Chinese.contains('?')) << "no character was lost in the conversion";
        EXPECT_FALSE(text.contains(QChar::ReplacementCharacter));
    }
    QStringDecoder decoder("GBK");
    EXPECT_EQ(QString(decoder.decode(table[6].English)), QString::fromUtf8("中文(&L)"));
}

TEST(BuiltinLangTable, OnlyNameAndContactRowsAreTheSameInBothLanguages) {
    QList<int> same;
    for (qsizetype i = 0; i < vyr::BuiltinLangTable().size(); ++i) {
        const vyr::LangRow& row = vyr::BuiltinLangTable()[i];
        if (row.Chinese == row.English)
            same.append(int(i) + 1);
    }
    EXPECT_EQ(same, (QList<int>{1, 46, 72, 73}));
}

TEST(BuiltinLangTable, MakerRowsHaveTheirFormAndNameNoRealMaker) {
    const QList<vyr::LangRow>& table = vyr::BuiltinLangTable();
    EXPECT_TRUE(table[68].Chinese.startsWith(Gbk("说明："))) << "description";
    EXPECT_TRUE(table[68].English.startsWith("Instruction:  "));
    EXPECT_FALSE(table[68].English.startsWith("Instruction:   "));
    for (const int row : {71, 73}) {
        EXPECT_TRUE(table[row - 1].Chinese.contains(".example")) << row;
        EXPECT_TRUE(table[row - 1].English.contains(".example")) << row;
    }
    EXPECT_NE(table[70].Chinese, table[70].English) << "a Chinese and an English web site";
    EXPECT_TRUE(table[70].Chinese.startsWith("http://"));
    EXPECT_TRUE(table[70].English.startsWith("http://"));
    EXPECT_TRUE(table[72].Chinese.contains('@'));
    EXPECT_TRUE(table[71].Chinese.contains("5555 01")) << "a number from the range kept for fiction";
}

struct SpacedTextCase {
    std::string Name;
    int Row;
    QByteArray Chinese;
    QByteArray English;
};

void PrintTo(const SpacedTextCase& c, std::ostream* os) {
    *os << c.Name;
}

class BuiltinSpacedTexts : public testing::TestWithParam<SpacedTextCase> {};

// Texts whose leading, trailing or inner spaces are easy to lose.
TEST_P(BuiltinSpacedTexts, AreExact) {
    const vyr::LangRow& row = vyr::BuiltinLangTable()[GetParam().Row - 1];
    EXPECT_EQ(row.Chinese, GetParam().Chinese);
    EXPECT_EQ(row.English, GetParam().English);
}

const SpacedTextCase SpacedTextCases[] = {
    {"SearchListGroup", 10, Gbk(" 搜索列表 "), " Search List "},
    {"TcpServerCount", 45, Gbk("TCP Server 连接数："), "Server connect count:"},
    {"InfoTimeOut", 54, Gbk("秒     (<256, 0为不使用)"), "s  (<256, 0 for no uses)"},
    {"PortTab", 62, Gbk("  端口0  "), "  Port0  "},
    {"AboutOk", 67, Gbk("确 认"), "OK"},
    {"SoftName", 68, Gbk("名称：VYR-SX1900-KM3"), "Name:  VYR-SX1900-KM3"},
    {"FileGroup", 79, Gbk(" 固件选择 "), "Select .bin file"},
    {"PasswordError", 88, Gbk(" 用户名密码错误！请重新输入。"), " UsrName or Password Error!"},
    {"UpSuccess", 100, Gbk(" 升级已完成，请恢复出厂默认。"), " Upgrade successful.please restore factory default."},
    {"PleaseUpgrade", 105, Gbk("本程序支持2002或更高版本，请先升级：设备->固件升级"),
     "This program supports version 2002 or higher, please upgrade first:Device->Firmware upgrade"},
};

INSTANTIATE_TEST_SUITE_P(Table, BuiltinSpacedTexts, testing::ValuesIn(SpacedTextCases), lang_test::RowName());

// ---- the program's language list ----

TEST_F(TextLookupTest, WithoutListGivesTheKey) {
    vyr::FreeLangList();
    EXPECT_EQ(vyr::LangList(), nullptr);
    EXPECT_EQ(TextLookup("lang_Btn_Reset"), "lang_Btn_Reset");
    EXPECT_EQ(vyr::TextLookupIn("lang_Btn_Reset", true), "lang_Btn_Reset");
}

TEST_F(TextLookupTest, FirstStartWritesLangTxtFromTheTable) {
    EXPECT_EQ(vyr::CreateLangList(Dir.path(), EnglishEnv), LangFileOutcome::Created);
    const QByteArray bytes = ReadAll(Dir.filePath("lang.txt"));
    EXPECT_EQ(bytes, vyr::LangFileText(vyr::BuiltinLangTable()));
    EXPECT_TRUE(bytes.startsWith(vyr::LangFileComment() + "\r\nlang_Main_Title|VYR-SX1900-KM3|VYR-SX1900-KM3\r\n"));
    ASSERT_NE(vyr::LangList(), nullptr);
    EXPECT_EQ(vyr::LangList()->FileRows(), vyr::BuiltinLangTable());
    EXPECT_EQ(vyr::LangList()->BuiltinRows(), vyr::BuiltinLangTable());
}

TEST_F(TextLookupTest, SecondStartKeepsAnEditedFile) {
    const QByteArray edited = Gbk("lang_Btn_Reset|复位|Restart\r\n");
    WriteAll(Dir.filePath("lang.txt"), edited);
    EXPECT_EQ(vyr::CreateLangList(Dir.path(), EnglishEnv), LangFileOutcome::Read);
    EXPECT_EQ(ReadAll(Dir.filePath("lang.txt")), edited);
    EXPECT_EQ(TextLookup("lang_Btn_Reset"), "Restart");
}

TEST_F(TextLookupTest, FolderThatCannotTakeTheFileStillServesTheTable) {
    EXPECT_EQ(vyr::CreateLangList(Dir.filePath("gone"), ChineseEnv), LangFileOutcome::NotCreated);
    EXPECT_EQ(TextLookup("lang_Btn_SearchDev"), Gbk("搜索设备"));
}

TEST_F(TextLookupTest, EmptyFolderMeansTableOnly) {
    EXPECT_EQ(vyr::CreateLangList(QString(), EnglishEnv), LangFileOutcome::NoFile);
    EXPECT_TRUE(QDir(Dir.path()).isEmpty());
    EXPECT_EQ(TextLookup("lang_Btn_SearchDev"), "Search Device");
}

TEST_F(TextLookupTest, CreatingAgainReplacesTheList) {
    WriteAll(Dir.filePath("lang.txt"), "lang_Btn_Reset|x|Restart\r\n");
    vyr::CreateLangList(Dir.path(), EnglishEnv);
    vyr::CreateLangList(QString(), EnglishEnv);
    EXPECT_TRUE(vyr::LangList()->FileKeys().isEmpty());
    EXPECT_EQ(vyr::LangList()->BuiltinKeys().size(), 201);
    EXPECT_EQ(TextLookup("lang_Btn_Reset"), "Device Reset");
}

TEST_F(TextLookupTest, SwitchingLanguageChangesLaterLookups) {
    vyr::CreateLangList(QString(), ChineseEnv);
    ASSERT_TRUE(vyr::LangList()->UseChinese);
    EXPECT_EQ(TextLookup("lang_Menu_lang"), "English(&L)");
    vyr::LangList()->UseChinese = false;
    EXPECT_EQ(TextLookup("lang_Menu_lang"), Gbk("中文(&L)"));
    EXPECT_EQ(vyr::TextLookupIn("lang_Menu_lang", true), "English(&L)");
}

struct LookupCase {
    std::string Name;
    bool ChineseLocale;
    QByteArray Wanted;
    QByteArray Expected;
};

void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << c.Name;
}

class TextLookupTable : public TextLookupTest, public testing::WithParamInterface<LookupCase> {};

// Start without lang.txt; the locale alone picks the language.
TEST_P(TextLookupTable, Answers) {
    vyr::CreateLangList(Dir.path(), GetParam().ChineseLocale ? ChineseEnv : EnglishEnv);
    EXPECT_EQ(vyr::LangList()->UseChinese, GetParam().ChineseLocale);
    EXPECT_EQ(TextLookup(GetParam().Wanted), GetParam().Expected);
}

const LookupCase LookupCases[] = {
    {"KeyUnderOtherLocale", false, "lang_Btn_SearchDev", "Search Device"},
    {"KeyUnderChineseLocale", true, "lang_Btn_SearchDev", Gbk("搜索设备")},
    {"LanguageItemWhileChinese", true, "lang_Menu_lang", "English(&L)"},
    {"LanguageItemWhileEnglish", false, "lang_Menu_lang", Gbk("中文(&L)")},
    {"MisspeltKey", false, "lang_Btn_SerchDev", "lang_Btn_SerchDev"},
    {"MisspeltKeyWhileChinese", true, "lang_Btn_SerchDev", "lang_Btn_SerchDev"},
    {"KeyInOtherLetterCase", false, "LANG_BTN_SEARCHDEV", "Search Device"},
    {"SharedChineseTextAnswersWithEarlierRow", false, Gbk("固件升级"), "Firmware upgrade"},
    {"LaterRowsEnglishFindsEarlierRow", false, "Firmware Upgrade", "Firmware upgrade"},
    {"SharedEnglishExit", true, "Exit", Gbk("退出")},
    {"SharedEnglishOk", true, "OK", Gbk("确 认")},
    {"SharedTextsOfUserConfig", false, Gbk("用户名密码设置"), "User config"},
    {"EnglishMessageToChinese", true, " Data has been sent.", Gbk(" 数据已发送。")},
    {"ChineseMessageToEnglish", false, Gbk(" 数据已发送。"), " Data has been sent."},
    {"MessageWithoutItsSpaceUnchanged", true, "Data has been sent.", "Data has been sent."},
    {"UpgradeTimeOutToChinese", true, " Upgrade time out!", Gbk(" 升级超时！")},
    {"DeviceCountWithNumberUnchanged", false, Gbk(" 在线设备数：") + "3", Gbk(" 在线设备数：") + "3"},
    {"ProgressWithPercentUnchanged", true, " Upgrade progress...42%", " Upgrade progress...42%"},
    {"EmptyPanelStaysEmpty", false, "", ""},
    {"SameTextInBothLanguages", true, "(1~8)", "(1~8)"},
};

INSTANTIATE_TEST_SUITE_P(Table, TextLookupTable, testing::ValuesIn(LookupCases), lang_test::RowName());

struct FileRowCase {
    std::string Name;
    QByteArray File;
    QByteArray Wanted;
    QByteArray Chinese;
    QByteArray English;
};

void PrintTo(const FileRowCase& c, std::ostream* os) {
    *os << c.Name;
}

class LangTxtRows : public TextLookupTest, public testing::WithParamInterface<FileRowCase> {};

// An edited lang.txt changes texts without any change to the program.
TEST_P(LangTxtRows, Answer) {
    WriteAll(Dir.filePath("lang.txt"), GetParam().File);
    ASSERT_EQ(vyr::CreateLangList(Dir.path(), EnglishEnv), LangFileOutcome::Read);
    EXPECT_EQ(vyr::TextLookupIn(GetParam().Wanted, true), GetParam().Chinese);
    EXPECT_EQ(vyr::TextLookupIn(GetParam().Wanted, false), GetParam().English);
}

const FileRowCase FileRowCases[] = {
    {"OverridesAMessage", Gbk("lang_Hint_ACK| 已收到。| Received.\r\n"), "lang_Hint_ACK", Gbk(" 已收到。"),
     " Received."},
    {"LacksARowTheTableHas", Gbk("lang_Btn_Default|默认|Defaults\r\n"), "lang_Btn_Reset", Gbk("设备复位"),
     "Device Reset"},
    {"EmptyTextsShowEmpty", "lang_Btn_Reset||\r\n", "lang_Btn_Reset", "", ""},
    {"KeyInOtherLetterCaseShadows", "LANG_BTN_RESET|x|Restart\r\n", "lang_Btn_Reset", "x", "Restart"},
    {"AddsAKey", "lang_Btn_Extra|y|Extra\n", "lang_Btn_Extra", "y", "Extra"},
    {"LineBreakInText", "lang_Btn_Reset|a///b|Device///Reset\n", "lang_Btn_Reset", "a\nb", "Device\nReset"},
    {"OnlyCommentsAndBlankLines", ";lang_Btn_Reset|x|y\r\n\r\n", "lang_Btn_Reset", Gbk("设备复位"), "Device Reset"},
};

INSTANTIATE_TEST_SUITE_P(Table, LangTxtRows, testing::ValuesIn(FileRowCases), lang_test::RowName());

} // namespace
