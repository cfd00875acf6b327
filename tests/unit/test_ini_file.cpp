/*
 * Exercises IniFile, which parses and edits private-profile style INI text, and
 * ParseProfileInteger, its integer reader, mostly through tables of cases. Reads find sections and
 * keys without regard to letter case and take the first match. Writes change only the line of one
 * key and keep every other byte. Saving is checked on disk: the file mode, symbolic links,
 * failures that leave the old file in place, and two processes saving at once beside a lock file.
 */
#include "core/settings/ini_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using vyr::IniFile;
using vyr::ParseProfileInteger;
using vyr::SettingsWriteError;

namespace {

// Gives a marker text instead of an empty array when the file cannot be opened, so a missing file
// never equals an expected empty content.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void WriteFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// ---- integers as the private-profile read takes them ----

struct IntegerCase {
    // name becomes the test's suffix through the lambda passed to INSTANTIATE_TEST_SUITE_P;
    // expected is nullopt where the text must be refused.
    const char* name;
    QByteArray text;
    std::optional<int> expected;
};

class ProfileInteger : public testing::TestWithParam<IntegerCase> {};

TEST_P(ProfileInteger, ParsesDecimalAndHexOrNothing) {
    EXPECT_EQ(ParseProfileInteger(GetParam().text), GetParam().expected) << GetParam().text.toStdString();
}

// Accepted forms are optional blanks and sign, then decimal digits or 0x/0X and hex digits in
// either case; 0x76D is 7*256 + 6*16 + 13 = 1901. A hex value is taken as a 32-bit pattern, so
// 0xFFFFFFFF gives -1, and one needing more bits is refused. Decimal outside the int range, empty
// text, a lone sign, inner blanks and trailing letters give nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, ProfileInteger,
    testing::Values(IntegerCase{"Decimal", "1901", 1901}, IntegerCase{"HexLowerPrefix", "0x76D", 1901},
                    IntegerCase{"HexUpperPrefixMixedDigits", "0X76d", 1901}, IntegerCase{"Blanks", " \t42 ", 42},
                    IntegerCase{"Negative", "-1", -1}, IntegerCase{"Plus", "+7", 7},
                    IntegerCase{"Max", "2147483647", 2147483647}, IntegerCase{"Min", "-2147483648", INT32_MIN},
                    IntegerCase{"AboveMax", "2147483648", std::nullopt},
                    IntegerCase{"BelowMin", "-2147483649", std::nullopt},
                    IntegerCase{"Huge", "99999999999999999999999", std::nullopt},
                    IntegerCase{"HexAllBits", "0xFFFFFFFF", -1}, IntegerCase{"HexTooLong", "0x123456789", std::nullopt},
                    IntegerCase{"HexBareprefix", "0x", std::nullopt}, IntegerCase{"HexBadDigit", "0x1G", std::nullopt},
                    IntegerCase{"Empty", "", std::nullopt}, IntegerCase{"OnlySign", "-", std::nullopt},
                    IntegerCase{"TrailingLetters", "12a", std::nullopt}, IntegerCase{"InnerBlank", "1 2", std::nullopt},
                    IntegerCase{"Word", "abc", std::nullopt},
                    IntegerCase{"Binary", QByteArray("\x01\x00\xff", 3), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- reading: case, first match, trimming, quotes ----

struct ReadCase {
    const char* name;
    const char* section;
    const char* key;
    // nullopt means the key must be missing, which these tests keep apart from a present but empty
    // value.
    std::optional<QByteArray> expected;
};

class IniRead : public testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, FindsValuesAsThePrivateProfileRulesSay) {
    const IniFile ini(QStringLiteral(VYR_TEST_DATA_DIR "/private_profile.ini"));
    EXPECT_EQ(ini.value(GetParam().section, GetParam().key), GetParam().expected);
}

// Blanks around names and values are dropped. One matching pair of single or double quotes is
// stripped, and blanks inside it are kept, while a lone opening quote stays part of the value.
// With duplicates, only the first key and the first section of a name are searched. Lines before
// any header, comment lines and lines without '=' give no key.
INSTANTIATE_TEST_SUITE_P(
    Table, IniRead,
    testing::Values(ReadCase{"CaseInsensitiveNames", "system", "SEARCHPORT", "0x76D"},
                    ReadCase{"BlanksAroundNameAndValue", "System", "padded", "two words"},
                    ReadCase{"QuotesKeepInnerBlanks", "System", "Quoted", "  kept blanks  "},
                    ReadCase{"SingleQuotes", "System", "Single", "x"},
                    ReadCase{"UnmatchedQuoteStays", "System", "Half", "\"open"},
                    ReadCase{"EmptyValueIsEmptyNotMissing", "System", "Empty", ""},
                    ReadCase{"FirstKeyWins", "System", "DUP", "first"},
                    ReadCase{"CommentIsNoKey", "System", ";Hidden", std::nullopt},
                    ReadCase{"LineWithoutEqualsIsNoKey", "System", "no equals sign here", std::nullopt},
                    ReadCase{"LinesBeforeFirstSectionAreNoKeys", "", "stray", std::nullopt},
                    ReadCase{"KeyOfAnotherSection", "System", "Shadow", std::nullopt},
                    ReadCase{"OnlyFirstOfDuplicateSectionsIsSearched", "System", "OnlyInSecond", std::nullopt},
                    ReadCase{"MissingSection", "Nowhere", "SearchPort", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Only a missing key or a value that is not a profile integer falls back to the default. Text= is
// present but empty, so readInteger gives 7 while readString gives "". readBool treats 2 and -3 as
// true and 0 as false, and a word such as yes yields the default either way.
TEST(IniRead, TypedReadsTakeTheDefaultOnlyWhenMissingOrNotANumber) {
    const IniFile ini =
        IniFile::FromText("[S]\r\nHex=0x76D\r\nText=\r\nJunk=12x\r\nOn=2\r\nOff=0\r\nNeg=-3\r\nWord=yes\r\n");
    EXPECT_EQ(ini.readInteger("s", "hex", 7), 1901);
    EXPECT_EQ(ini.readInteger("S", "Junk", 7), 7);
    EXPECT_EQ(ini.readInteger("S", "Text", 7), 7);
    EXPECT_EQ(ini.readInteger("S", "Missing", 7), 7);
    EXPECT_EQ(ini.readString("S", "Text", "default"), "");
    EXPECT_EQ(ini.readString("S", "Missing", "default"), "default");
    EXPECT_TRUE(ini.readBool("S", "On", false));
    EXPECT_TRUE(ini.readBool("S", "Neg", false));
    EXPECT_FALSE(ini.readBool("S", "Off", true));
    EXPECT_TRUE(ini.readBool("S", "Word", true));
    EXPECT_FALSE(ini.readBool("S", "Word", false));
    EXPECT_TRUE(ini.readBool("S", "Missing", true));
}

TEST(IniRead, BomCrlfAndLoneCrLinesAreRead) {
    // The UTF-8 byte order mark before the first header is skipped. CR LF, LF and a lone CR each
    // end a line, and the last line needs no break. keyNames keeps the file's spelling of each
    // key.
    const IniFile ini = IniFile::FromText("\xEF\xBB\xBF[A]\r\nx=1\rY=2\n[B]\r\nz=3");
    EXPECT_EQ(ini.value("A", "X"), "1");
    EXPECT_EQ(ini.value("A", "y"), "2");
    EXPECT_EQ(ini.value("B", "Z"), "3");
    EXPECT_EQ(ini.sectionNames(), QByteArrayList({"A", "B"}));
    EXPECT_EQ(ini.keyNames("a"), QByteArrayList({"x", "Y"}));
}

TEST(IniRead, AValueEndsAtANulByte) {
    // The explicit length 17 keeps the NUL bytes at which a plain literal would stop. A value ends
    // at its first NUL and is then trimmed, so "ab \0cd" reads as "ab".
    const IniFile ini = IniFile::FromText(QByteArray("[A]\nx=ab \0cd\ny=\0\n", 17));
    EXPECT_EQ(ini.value("A", "x"), "ab");
    EXPECT_EQ(ini.value("A", "y"), "");
}

// ---- writing: one line changes, the rest stays byte for byte ----

struct WriteCase {
    const char* name;
    QByteArray before;
    const char* section;
    const char* key;
    QByteArray value;
    QByteArray after;
};

class IniWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(IniWrite, ChangesOnlyTheKeysLine) {
    IniFile ini = IniFile::FromText(GetParam().before);
    ini.writeString(GetParam().section, GetParam().key, GetParam().value);
    EXPECT_EQ(ini.text(), GetParam().after);
}

// The rewritten line is key=value, using the file's spelling of the key, with no padding. A
// missing key goes after its section's last key line, ahead of trailing comments and blanks. A
// missing section is appended after a blank line. New lines take the file's break, and an empty
// file gets CR LF. A value is cut at its first line break or NUL, so it cannot start a new line.
// Blanks at its edges, or an outer pair of quotes, get wrapped in quotes, and other bytes are
// written unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, IniWrite,
    testing::Values(
        WriteCase{"ReplaceKeepsCommentsAndForeignLines",
                  "; head\r\n[System]\r\n  SearchPort = 1 \r\n; note\r\nForeign=keep me\r\n[Base]\r\nSearchPort=9\r\n",
                  "SYSTEM", "searchport", "2",
                  "; head\r\n[System]\r\nSearchPort=2\r\n; note\r\nForeign=keep me\r\n[Base]\r\nSearchPort=9\r\n"},
        WriteCase{"ReplaceKeepsTheFilesSpelling", "[system]\nsearchport=1\n", "System", "SearchPort", "1901",
                  "[system]\nsearchport=1901\n"},
        WriteCase{"ReplacesOnlyTheFirstOfDuplicateKeys", "[S]\nk=1\nK=2\n", "S", "k", "3", "[S]\nk=3\nK=2\n"},
        WriteCase{"MissingKeyGoesAfterTheLastKeyOfItsSection", "[A]\nx=1\n; trailing\n\n[B]\ny=2\n", "a", "New", "v",
                  "[A]\nx=1\nNew=v\n; trailing\n\n[B]\ny=2\n"},
        WriteCase{"MissingKeyInEmptySectionGoesUnderItsHeader", "[A]\n\n[B]\n", "A", "k", "v", "[A]\nk=v\n\n[B]\n"},
        WriteCase{"MissingSectionIsAppendedAfterABlankLine", "[A]\r\nx=1\r\n", "Port2", "P2", "0",
                  "[A]\r\nx=1\r\n\r\n[Port2]\r\nP2=0\r\n"},
        WriteCase{"EmptyFileGetsSectionAndKey", "", "System", "Language", "1", "[System]\r\nLanguage=1\r\n"},
        WriteCase{"LastLineWithoutBreakGetsOne", "[A]\nx=1", "A", "y", "2", "[A]\nx=1\ny=2\n"},
        WriteCase{"LineBreakInValueIsCut", "[A]\nx=1\n", "A", "x", "evil\n[Injected]\nk=v", "[A]\nx=evil\n"},
        WriteCase{"NulInValueIsCut", "[A]\n", "A", "x", QByteArray("ab\0cd", 5), "[A]\nx=ab\n"},
        WriteCase{"BlanksAtTheEdgesAreQuoted", "[A]\n", "A", "x", " pad ", "[A]\nx=\" pad \"\n"},
        WriteCase{"QuotedValueIsQuotedAgain", "[A]\n", "A", "x", "\"q\"", "[A]\nx=\"\"q\"\"\n"},
        WriteCase{"GbkBytesStayAsTheyAre", "[A]\n", "A", "x", "\xC4\xA3\xBF\xE9", "[A]\nx=\xC4\xA3\xBF\xE9\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each value is written over an old one and read back from a fresh parse of text(), so the quoting
// added on write must be exactly what the read strips.
class IniValueRoundTrip : public testing::TestWithParam<QByteArray> {};

TEST_P(IniValueRoundTrip, ReadGivesBackWhatWasWritten) {
    IniFile ini = IniFile::FromText("[A]\nk=old\n");
    ini.writeString("A", "k", GetParam());
    EXPECT_EQ(IniFile::FromText(ini.text()).value("A", "k"), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, IniValueRoundTrip,
                         testing::Values(QByteArray(""), QByteArray(" lead"), QByteArray("trail\t"),
                                         QByteArray("\"both\""), QByteArray("'single'"), QByteArray("\""),
                                         QByteArray("a=b=c"), QByteArray("[x]"), QByteArray(";c"),
                                         QByteArray("\xFF\xFE\x81\x40"), QByteArray(100000, 'L')));

TEST(IniWrite, IntegersInDecimalAndBooleansAsOneOrZero) {
    IniFile ini;
    ini.writeInteger("S", "Port", 0x76D);
    ini.writeInteger("S", "Index", -1);
    ini.writeBool("S", "On", true);
    ini.writeBool("S", "Off", false);
    EXPECT_EQ(ini.text(), "[S]\r\nPort=1901\r\nIndex=-1\r\nOn=1\r\nOff=0\r\n");
}

// ---- any bytes: never a crash, and an untouched file is kept exactly ----

class IniAnyBytes : public testing::TestWithParam<QByteArray> {};

// text() must return the input byte for byte before any edit. The later calls check that arbitrary
// input leaves an object that still reads and writes, with 3 read back after the write. The first
// two results are dropped; only the absence of a crash is checked there.
TEST_P(IniAnyBytes, KeepsTheTextExactlyAndStaysUsable) {
    IniFile ini = IniFile::FromText(GetParam());
    EXPECT_EQ(ini.text(), GetParam());
    ini.sectionNames();
    ini.readInteger("Port0", "BaudRate0", 11);
    ini.writeString("Port0", "BaudRate0", "3");
    EXPECT_EQ(IniFile::FromText(ini.text()).readInteger("Port0", "BaudRate0", 11), 3);
}

// A fixed seed gives the same 4096 bytes on every run: each step multiplies and adds modulo 2^32
// and keeps the top 8 bits of x.
QByteArray Junk() {
    QByteArray junk;
    quint32 x = 12345;
    for (int i = 0; i < 4096; ++i) {
        x = x * 1103515245u + 12345u;
        junk.append(char(x >> 24));
    }
    return junk;
}

// Inputs include lines of only breaks, unclosed and empty headers, nameless keys, NUL bytes in a
// value, 1 MiB of digits in the very value read and replaced, and 1 MiB of '['.
INSTANTIATE_TEST_SUITE_P(Table, IniAnyBytes,
                         testing::Values(QByteArray(), QByteArray("\r\n\r\n"), QByteArray("\r\r\n\n"),
                                         QByteArray("[Port0\n]\n[]\n=\n=x\n[Port0]]\n"),
                                         QByteArray("[Port0]\nBaudRate0=\0\0\0\n", 22), Junk(),
                                         "[Port0]\nBaudRate0=" + QByteArray(1 << 20, '9') + "\n",
                                         QByteArray(1 << 20, '[')));

// ---- saving ----

TEST(IniSave, WritesTheWholeTextKeepsTheModeAndLeavesNoTemporaryFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("program.ini");
    WriteFile(path, "; old\n[A]\nx=1\n");
    // A new file is created owner-only, as the next test shows, so finding this mode after the
    // save shows it was carried over.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);

    IniFile ini(path);
    ini.writeString("A", "x", "2");
    ini.save();

    EXPECT_EQ(ReadAll(path), "; old\n[A]\nx=2\n");
    // Masking with 0x0FFF keeps Qt's User, Group and Other permission flags and drops the Owner
    // flags.
    EXPECT_EQ(QFile::permissions(path) & 0x0FFF,
              QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadOther);
    // No temporary file is left; the lock file of the saves stays beside the file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"program.ini", "program.ini.lock"}));
}

TEST(IniSave, ANewFileIsTheOwnersOnly) {
    QTemporaryDir dir;
    IniFile ini(dir.filePath("program.ini"));
    ini.writeString("A", "x", "1");
    ini.save();
    EXPECT_EQ(QFile::permissions(dir.filePath("program.ini")) & 0x0FFF, QFileDevice::ReadUser | QFileDevice::WriteUser);
}

// The save goes to the link's target and leaves the link itself in place rather than replacing it
// with a regular file.
TEST(IniSave, ThroughASymbolicLinkUpdatesTheFileItPointsTo) {
    QTemporaryDir dir;
    const QString real = dir.filePath("real.ini");
    const QString link = dir.filePath("program.ini");
    WriteFile(real, "[A]\nx=1\n");
    ASSERT_TRUE(QFile::link(real, link));
    IniFile ini(link);
    ini.writeString("A", "x", "2");
    ini.save();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadAll(real), "[A]\nx=2\n");
}

// Makes every write of this process beyond `bytes` fail with EFBIG (root is not spared), for the
// life of the object.
class FileSizeLimit {
public:
    // The old limit and handler are kept for the destructor. SIGXFSZ is ignored because, by
    // default, a write past RLIMIT_FSIZE kills the process; ignored, the write fails with EFBIG,
    // which the save must report. Only rlim_cur is lowered, so it can be raised back.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

struct FailedSaveCase {
    const char* name;
    std::function<QString(const QTemporaryDir&)> prepare; // returns the path to save to
    bool diskFull = false;                                // writes beyond 4 KiB fail
};

class IniFailedSave : public testing::TestWithParam<FailedSaveCase> {};

TEST_P(IniFailedSave, ReportsTheFullPathAndKeepsWhatWasThere) {
    QTemporaryDir dir;
    const QString path = GetParam().prepare(dir);
    // The error must name the absolute path, so a relative path is resolved against the working
    // folder. What lay at the path is recorded first, for comparison afterwards.
    const QString full = QFileInfo(path).absoluteFilePath();
    const bool wasFile = QFileInfo(full).isFile();
    const bool wasFolder = QFileInfo(full).isDir();
    const QByteArray before = wasFile ? ReadAll(full) : QByteArray();

    IniFile ini(path);
    // A 64 KiB value makes the new text far larger than the 4 KiB limit of the disk-full case.
    ini.writeString("Base", "ModName", QByteArray(64 * 1024, 'M'));
    try {
        // The limit lives inside the try block, so unwinding from the error lifts it before the
        // catch and the checks below touch files.
        std::optional<FileSizeLimit> limit;
        if (GetParam().diskFull)
            limit.emplace(4096);
        ini.save();
        ADD_FAILURE() << "save did not fail";
    } catch (const SettingsWriteError& error) {
        EXPECT_EQ(QString::fromStdString(error.what()), "Unable to write to " + full);
        EXPECT_EQ(error.path(), full);
        EXPECT_FALSE(error.detail().isEmpty());
    }
    // What was at the path is still there, unchanged.
    EXPECT_EQ(QFileInfo(full).isFile(), wasFile);
    EXPECT_EQ(QFileInfo(full).isDir(), wasFolder);
    if (wasFile) {
        EXPECT_EQ(ReadAll(full), before);
    }
    // No temporary file is left behind in the folder.
    const QStringList left =
        QDir(QFileInfo(full).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Any entry whose name starts with a dot is taken as a leftover temporary file.
    for (const QString& name : left)
        EXPECT_FALSE(name.startsWith(".")) << name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, IniFailedSave,
    testing::Values(FailedSaveCase{"DiskRefusesTheNewText",
                                   [](const QTemporaryDir& dir) {
                                       const QString path = dir.filePath("program.ini");
                                       WriteFile(path, "[Base]\nModName=old\n");
                                       return path;
                                   },
                                   true},
                    FailedSaveCase{"PathIsAFolder",
                                   [](const QTemporaryDir& dir) {
                                       // The folder gets a file inside it, so the test also shows
                                       // that a failed save leaves a non-empty folder alone.
                                       QDir(dir.path()).mkdir("program.ini");
                                       QFile::copy(QStringLiteral(VYR_TEST_DATA_DIR "/program_full.ini"),
                                                   dir.filePath("program.ini/inside.ini"));
                                       return dir.filePath("program.ini");
                                   }},
                    FailedSaveCase{"FolderIsMissing",
                                   [](const QTemporaryDir& dir) { return dir.filePath("gone/program.ini"); }},
                    FailedSaveCase{"RelativePathIsReportedInFull",
                                   [](const QTemporaryDir&) {
                                       return QStringLiteral("no-such-folder-for-ini-tests/program.ini");
                                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// trySave returns the same message that save throws, instead of throwing. An IniFile made without
// a path cannot be saved either.
TEST(IniFailedSave, FolderPathKeepsItsContentAndTrySaveReturnsTheText) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("program.ini/sub");
    IniFile ini(dir.filePath("program.ini"));
    ini.writeString("A", "x", "1");
    const std::optional<QString> error = ini.trySave();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, "Unable to write to " + dir.filePath("program.ini"));
    EXPECT_TRUE(QFileInfo(dir.filePath("program.ini/sub")).isDir());
    EXPECT_FALSE(IniFile().trySave() == std::nullopt);
}

// Two programs (two windows, or a window and another) saving program.ini at the same moment: each
// save re-reads, merges and writes under a lock, so no key either side wrote is lost. The two sides
// start together and each adds a key of its own per round.
TEST(IniSave, TwoProcessesSavingAtOnceLoseNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath("program.ini");
    constexpr int Rounds = 100;
    int go[2];
    // The pipe is a start gate: each side blocks reading one byte, and writing two bytes releases
    // both at once.
    ASSERT_EQ(::pipe(go), 0);
    // Each round opens the file anew and adds one key of its own. A non-empty result from trySave
    // is an error, and it stops that side.
    const auto saveRounds = [&](const char* side) {
        char start;
        if (::read(go[0], &start, 1) != 1)
            return false;
        for (int round = 0; round < Rounds; ++round) {
            IniFile ini(path);
            ini.writeInteger("Keys", QByteArray(side) + QByteArray::number(round), round);
            if (ini.trySave())
                return false;
        }
        return true;
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(saveRounds("Child") ? 0 : 1);
    ASSERT_EQ(::write(go[1], "gg", 2), 2); // both sides start at once
    const bool parentSaved = saveRounds("Parent");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(parentSaved);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Each of the 200 keys, Parent0 to Parent99 and Child0 to Child99, is looked up, and any
    // missing one is named in the failure.
    const IniFile result(path);
    QStringList lost;
    for (const char* side : {"Parent", "Child"})
        for (int round = 0; round < Rounds; ++round)
            if (!result.hasKey("Keys", QByteArray(side) + QByteArray::number(round)))
                lost << QString::fromLatin1(side) + QString::number(round);
    EXPECT_TRUE(lost.isEmpty()) << lost.size() << " keys lost: " << lost.join(' ').toStdString();
}

} // namespace
