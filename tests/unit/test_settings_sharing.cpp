// program.ini in a folder that two users share, and written by others while the program runs: a
// save keeps what it did not write, never takes the file over, never replaces what it cannot read.
#include "core/settings/ini_file.h"
#include "core/settings/password_protection.h"
#include "core/settings/program_ini.h"

#include "other_user.h"

#include "../row_name.h"
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace vyr;
using vyr::test::CanActAsOtherUser;
using vyr::test::OtherGid;
using vyr::test::OtherUid;
using vyr::test::RunAsOtherUser;

namespace {

// A key of its own for each test, away from the folders under test.
PasswordProtection TestProtection() {
    static QTemporaryDir keys;
    return PasswordProtection(keys.filePath("password.key"), keys.filePath("machine-id"));
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void Append(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(text);
}

// The first user (root here) saves the program's settings with a search port of its own.
void FirstUserSaves(const QString& path, mode_t mode) {
    IniFile ini(path);
    ProgramSettings settings = DefaultProgramSettings(false);
    settings.system.searchPort = 1111;
    SaveProgramSettings(settings, ini, TestProtection());
    ini.writeString("FirstUser", "Kept", "yes");
    ini.save();
    ASSERT_EQ(::chmod(QFile::encodeName(path), mode), 0);
}

struct SharedCase {
    const char* name;
    mode_t fileMode;  // the first user's program.ini
    bool secondReads; // the second user can read it
    bool secondSaves; // ... and save into it
};
VYR_PRINT_ROW_BY_NAME(SharedCase)

class SharedFolder : public testing::TestWithParam<SharedCase> {};

// The second user opens the first user's program.ini, changes its search port and saves. Whatever
// happens, the first user's keys stay and the file stays the first user's.
TEST_P(SharedFolder, TwoUsersKeepEachOthersSettings) {
    const SharedCase& row = GetParam();
    if (!CanActAsOtherUser())
        GTEST_SKIP() << "needs root to play two users";
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()), 01777), 0); // a shared folder
    const QString path = dir.filePath("program.ini");
    FirstUserSaves(path, row.fileMode);

    const int rc = RunAsOtherUser([&] {
        IniFile ini(path);
        if (ini.readError().has_value() == row.secondReads)
            return 1;
        ini.writeInteger("System", "SearchPort", 2222);
        ini.writeString("SecondUser", "Kept", "yes");
        return ini.trySave().has_value() == row.secondSaves ? 2 : 0;
    });
    EXPECT_EQ(rc, 0);
    const IniFile after(path);
    EXPECT_EQ(after.value("FirstUser", "Kept"), "yes");
    EXPECT_EQ(after.value("System", "UserName"), "admin");
    EXPECT_EQ(after.readInteger("System", "SearchPort", 0), row.secondSaves ? 2222 : 1111);
    EXPECT_EQ(after.hasSection("SecondUser"), row.secondSaves);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << "the file stays the first user's";
    EXPECT_EQ(st.st_mode & 07777, row.fileMode);
}

INSTANTIATE_TEST_SUITE_P(Table, SharedFolder,
                         testing::Values(SharedCase{"SharedOnPurpose", 0666, true, true},
                                         SharedCase{"ReadableOnly", 0644, true, false},
                                         SharedCase{"Private", 0600, false, false},
                                         SharedCase{"NoAccessAtAll", 0000, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ChangedMeanwhileCase {
    const char* name;
    QByteArray meanwhile; // appended to the file between load and save
    QByteArray expectedTail;
};
VYR_PRINT_ROW_BY_NAME(ChangedMeanwhileCase)

class ChangedMeanwhile : public testing::TestWithParam<ChangedMeanwhileCase> {};

TEST_P(ChangedMeanwhile, LinesWrittenByOthersSurviveTheSave) {
    QTemporaryDir dir;
    const QString path = dir.filePath("program.ini");
    IniFile first(path);
    SaveProgramSettings(DefaultProgramSettings(false), first, TestProtection());
    first.save();

    IniFile running(path);
    ProgramSettings settings = LoadProgramSettings(running, false, TestProtection());
    Append(path, GetParam().meanwhile);
    settings.system.searchPort = 3333;
    SaveProgramSettings(settings, running, TestProtection());
    running.save();

    const QByteArray text = ReadAll(path);
    EXPECT_TRUE(text.endsWith(GetParam().expectedTail)) << text.toStdString();
    EXPECT_EQ(IniFile(path).readInteger("System", "SearchPort", 0), 3333);
    EXPECT_EQ(running.text(), text) << "the object holds what is on disk";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChangedMeanwhile,
    testing::Values(ChangedMeanwhileCase{"AppendedSection", "\r\n[Fleet]\r\nProfile=lab\r\n",
                                         "\r\n[Fleet]\r\nProfile=lab\r\n"},
                    ChangedMeanwhileCase{"AppendedComment", "; note by hand\r\n", "; note by hand\r\n"},
                    // A key this save writes takes the saved value; the other key of the line stays.
                    ChangedMeanwhileCase{"KeyThatTheSaveWrites", "[Port2]\r\nExtra=1\r\n", "\r\nExtra=1\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct UnreadableCase {
    const char* name;
    std::function<void(const QString& path)> make;
};
VYR_PRINT_ROW_BY_NAME(UnreadableCase)

class UnreadableProgramIni : public testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableProgramIni, IsReportedAndNeverOverwritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath("program.ini");
    GetParam().make(path);
    struct stat before {};
    ASSERT_EQ(::lstat(QFile::encodeName(path), &before), 0);

    IniFile ini(path);
    ASSERT_TRUE(ini.readError().has_value());
    EXPECT_EQ(LoadProgramSettings(ini, false, TestProtection()), DefaultProgramSettings(false));
    SaveProgramSettings(DefaultProgramSettings(false), ini, TestProtection());
    const std::optional<QString> error = ini.trySave();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, "Unable to write to " + path);

    struct stat after {};
    ASSERT_EQ(::lstat(QFile::encodeName(path), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mode, before.st_mode);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnreadableProgramIni,
    testing::Values(UnreadableCase{"Fifo", [](const QString& p) { ::mkfifo(QFile::encodeName(p), 0600); }},
                    UnreadableCase{"LinkToDevZero", [](const QString& p) { QFile::link("/dev/zero", p); }},
                    UnreadableCase{"HugeFile",
                                   [](const QString& p) {
                                       QFile file(p);
                                       ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                                       ASSERT_TRUE(file.resize(64 * 1024 * 1024)); // sparse
                                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// Mode 000 keeps nobody but root out; the second user meets it as an unreadable file.
TEST(UnreadableProgramIni, ModeZeroIsNeverOverwrittenByItsReader) {
    if (!CanActAsOtherUser())
        GTEST_SKIP() << "needs root to play two users";
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()), 0777), 0);
    const QString path = dir.filePath("program.ini");
    FirstUserSaves(path, 0000);
    ASSERT_EQ(::chown(QFile::encodeName(path), OtherUid, OtherGid), 0);
    const QByteArray before = ReadAll(path);
    const int rc = RunAsOtherUser([&] {
        IniFile ini(path);
        if (!ini.readError())
            return 1;
        ini.writeInteger("System", "SearchPort", 2222);
        return ini.trySave() ? 0 : 2;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ReadAll(path), before);
}

} // namespace
