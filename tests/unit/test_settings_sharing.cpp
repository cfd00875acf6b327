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
#include <tuple>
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

// ---- two windows on one settings folder ----

// program.ini as both windows find it; @SYS@ and @BASE@ stand for the two sealed passwords
// ("sysPw0" and "basePw0").
const QByteArray SharedProgramIni = "[System]\nLanguage=0\nSearchPort=1902\nUserName=admin\nPassword=@SYS@\n"
                                    "UpgradeIP=\nUpgradeMAC=\nUpgradeFileName=\n"
                                    "\n[Base]\nLocationURLPort=6432\nHTTPServerPort=80\nId=3\nIdType=0\n"
                                    "username=admin\npassword=@BASE@\nModName=VYR-SX1900-K\n"
                                    "UserMAC=FF FF FF FF FF FF\nAddrType=1\nStaticIP=192.168.0.7\n"
                                    "GatewayIP=192.168.0.1\nSubnetMask=255.255.255.0\n"
                                    "\n[Port0]\nBaudRate0=11\nP0=0\nD0=3\nS0=0\nFlowControl0=0\nLocalPort0=23\n"
                                    "RemotePort0=23\nWorkMode0=3\nTCPSvrCount=1\nTCPStyle=0\nModbusTCP0=0\n"
                                    "RemoteIP0=10.0.0.9\nUARTTime0=10\nUARTLength0=200\n"
                                    "\n[Port1]\nBaudRate1=7\nP1=2\nD1=3\nS1=0\nFlowControl1=0\nLocalPort1=26\n"
                                    "RemotePort1=26\nWorkMode1=3\nTCPSvrCount=1\nTCPStyle=0\nModbusTCP1=0\n"
                                    "RemoteIP1=192.168.0.1\nUARTTime1=10\nUARTLength1=200\n"
                                    "\n[Port2]\nBaudRate2=11\nP2=0\nD2=3\nS2=0\nFlowControl2=0\nLocalPort2=29\n"
                                    "RemotePort2=29\nWorkMode2=3\nTCPSvrCount=1\nTCPStyle=0\nModbusTCP2=0\n"
                                    "RemoteIP2=192.168.0.1\nUARTTime2=10\nUARTLength2=200\n";

struct TwoWindowsCase {
    const char* name;
    std::function<void(ProgramSettings&)> first, second; // what each window changes
    // Lines of SharedProgramIni as they read after both saves, in either order; a changed password
    // reads "<its text>".
    QList<std::pair<QByteArray, QByteArray>> changedLines;
};
VYR_PRINT_ROW_BY_NAME(TwoWindowsCase)

class TwoWindows : public testing::TestWithParam<TwoWindowsCase> {};

// Two windows load one program.ini, each changes its own keys, and they close one after the other
// (in both orders): the file holds both windows' changes, every other line as it was, and a sealed
// password that neither changed keeps its stored bytes.
TEST_P(TwoWindows, EachKeepsTheKeysItChanged) {
    const TwoWindowsCase& row = GetParam();
    for (const bool firstClosesFirst : {true, false}) {
        SCOPED_TRACE(firstClosesFirst ? "first window closes first" : "second window closes first");
        QTemporaryDir dir;
        const QString path = dir.filePath("program.ini");
        const PasswordProtection protection = TestProtection();
        const QByteArray sysSeal = protection.Protect("sysPw0");
        const QByteArray baseSeal = protection.Protect("basePw0");
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(SharedProgramIni).replace("@SYS@", sysSeal).replace("@BASE@", baseSeal));
        }

        IniFile firstIni(path);
        IniFile secondIni(path);
        ProgramSettings first = LoadProgramSettings(firstIni, false, protection);
        ProgramSettings second = LoadProgramSettings(secondIni, false, protection);
        ASSERT_EQ(first.system.password, "sysPw0");
        ASSERT_EQ(first.base.password, "basePw0");
        row.first(first);
        row.second(second);
        auto close = [&](const ProgramSettings& settings, IniFile& ini) {
            SaveProgramSettings(settings, ini, protection);
            ini.save();
        };
        if (firstClosesFirst) {
            close(first, firstIni);
            close(second, secondIni);
        } else {
            close(second, secondIni);
            close(first, firstIni);
        }

        QByteArray text = ReadAll(path);
        const IniFile after(path);
        for (const auto& [section, key, placeholder, seal] :
             {std::tuple{"System", "Password", "@SYS@", sysSeal}, std::tuple{"Base", "password", "@BASE@", baseSeal}}) {
            const QByteArray stored = after.value(section, key).value_or("<missing>");
            text.replace(stored, stored == seal
                                     ? QByteArray(placeholder)
                                     : QByteArray("<" + protection.Unprotect(stored).value_or("<unopened>") + ">"));
        }
        QByteArray expected = SharedProgramIni;
        for (const auto& [from, to] : row.changedLines) {
            ASSERT_TRUE(expected.contains("\n" + from + "\n")) << from.toStdString();
            expected.replace("\n" + from + "\n", "\n" + to + "\n");
        }
        EXPECT_EQ(text.toStdString(), expected.toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TwoWindows,
                         testing::Values(TwoWindowsCase{"IdAndModuleName",
                                                        [](ProgramSettings& s) { s.base.id = "7"; },
                                                        [](ProgramSettings& s) { s.base.modName = "B-name"; },
                                                        {{"Id=3", "Id=7"}, {"ModName=VYR-SX1900-K", "ModName=B-name"}}},
                                         TwoWindowsCase{"SystemPasswordAndAPortKey",
                                                        [](ProgramSettings& s) { s.system.password = "pwA1"; },
                                                        [](ProgramSettings& s) {
                                                            s.ports[1].localPort = "4001";
                                                            s.ports[2].parityIndex = 1;
                                                        },
                                                        {{"Password=@SYS@", "Password=<pwA1>"},
                                                         {"LocalPort1=26", "LocalPort1=4001"},
                                                         {"P2=0", "P2=1"}}},
                                         TwoWindowsCase{"BothPasswordsAndNames",
                                                        [](ProgramSettings& s) {
                                                            s.base.id = "7";
                                                            s.system.password = "pwA1";
                                                        },
                                                        [](ProgramSettings& s) {
                                                            s.base.modName = "B-name";
                                                            s.base.password = "pwB2";
                                                            s.system.searchPort = 1903;
                                                        },
                                                        {{"SearchPort=1902", "SearchPort=1903"},
                                                         {"Password=@SYS@", "Password=<pwA1>"},
                                                         {"Id=3", "Id=7"},
                                                         {"password=@BASE@", "password=<pwB2>"},
                                                         {"ModName=VYR-SX1900-K", "ModName=B-name"}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both windows change the same key: the one that closes last wins.
TEST(TwoWindowsOnOneKey, TheLastSaveWins) {
    for (const QByteArray lastId : {"5", "7"}) {
        QTemporaryDir dir;
        const QString path = dir.filePath("program.ini");
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("[Base]\nId=3\nModName=mine\n");
        }
        IniFile firstIni(path);
        IniFile lastIni(path);
        ProgramSettings first = LoadProgramSettings(firstIni, false, TestProtection());
        ProgramSettings last = LoadProgramSettings(lastIni, false, TestProtection());
        first.base.id = lastId == "5" ? "7" : "5";
        last.base.id = lastId;
        SaveProgramSettings(first, firstIni, TestProtection());
        firstIni.save();
        SaveProgramSettings(last, lastIni, TestProtection());
        lastIni.save();
        const IniFile after(path);
        EXPECT_EQ(after.value("Base", "Id"), lastId);
        EXPECT_EQ(after.value("Base", "ModName"), "mine");
    }
}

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
