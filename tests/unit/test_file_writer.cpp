// The atomic file writer and the regular-file reader: modes, owners, links, shared folders, FIFOs,
// devices and the temporaries of a killed save.
#include "core/files/atomic_file.h"
#include "core/files/regular_file.h"

#include "other_user.h"

#include "../row_name.h"
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vyr;
using vyr::test::CanActAsOtherUser;
using vyr::test::OtherGid;
using vyr::test::OtherUid;
using vyr::test::RunAsOtherUser;

namespace {

// Owner and group: the tester's unless given (another user's needs root).
void WriteFile(const QString& path, const QByteArray& text, mode_t mode = 0644, uid_t owner = ::geteuid(),
               gid_t group = ::getegid()) {
    // The mode is set by chmod after the write, so it is exactly the one given, whatever the
    // umask.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path), mode), 0);
    ASSERT_EQ(::chown(QFile::encodeName(path), owner, group), 0);
}

// Gives a marker instead of empty bytes when the file can't be opened, so a comparison against
// expected text fails visibly.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The result of stat is not checked: on failure the zero-initialised struct comes back, with mode
// and owner 0.
struct stat StatOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path), &st);
    return st;
}

// Hidden is needed because the temporaries' names start with a dot; System also brings in entries
// that are not regular files.
QStringList Temporaries(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral(".*.tmp-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

// ---- writing: who owns the result, which mode it has, where it lands ----

struct WriteCase {
    const char* name;
    // Makes the situation in the folder and returns the path to write to.
    std::function<QString(const QString& folder)> prepare;
    bool asOtherUser = false;
    bool succeeds = true;
    mode_t mode = 0600;                                    // of the file that holds the text afterwards
    enum Owner { Tester, OtherUser, Root } owner = Tester; // of that file
    const char* landsIn = ""; // that file, relative to the folder; empty: the path written to
    // Running the write as the other user and expecting that user to own the result both need the
    // second account, so either one makes the row skip without it.
    bool needsSecondUser() const { return asOtherUser || owner == OtherUser; }
};
VYR_PRINT_ROW_BY_NAME(WriteCase)

class AtomicWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(AtomicWrite, KeepsModeOwnerAndLinks) {
    const WriteCase& row = GetParam();
    if (row.needsSecondUser() && !CanActAsOtherUser())
        GTEST_SKIP() << "needs root to play two users";
    QTemporaryDir dir;
    // A QTemporaryDir is private; 0755 lets the other user reach files in it but not create any.
    // The UnwritableFolder rows rely on this, and the shared-folder rows change it to 01777.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()), 0755), 0);
    const QString path = row.prepare(dir.path());
    const QString lands = *row.landsIn ? QDir(dir.path()).filePath(row.landsIn) : path;
    // The old text is read only from a regular file, so a FIFO is never opened here; it is what a
    // failed write must leave behind.
    const QByteArray before = QFileInfo(lands).isFile() ? ReadAll(lands) : QByteArray();
    const QByteArray text = "[A]\nnew=1\n";

    // Turns the optional error into 1 for failed and 0 for written, the int that RunAsOtherUser
    // passes back. Since the lambda gives only 0 or 1, any negative result stops the test.
    const auto write = [&] { return TryWriteFileAtomically(path, text) ? 1 : 0; };
    const int failed = row.asOtherUser ? RunAsOtherUser(write) : write();
    ASSERT_GE(failed, 0);
    EXPECT_EQ(failed == 0, row.succeeds);
    // After a failure the text is compared only if a regular file is there; for the FIFO row
    // isFile is false and nothing is read.
    if (row.succeeds || QFileInfo(lands).isFile()) {
        EXPECT_EQ(ReadAll(lands), row.succeeds ? text : before);
    }
    if (QFileInfo::exists(lands)) {
        // Masking with 07777 drops the file-type bits. For the device row stat follows the link,
        // so the expected 0666 and root owner are those of /dev/null.
        EXPECT_EQ(StatOf(lands).st_mode & 07777, row.mode);
        EXPECT_EQ(StatOf(lands).st_uid, row.owner == WriteCase::OtherUser ? OtherUid
                                        : row.owner == WriteCase::Root    ? 0
                                                                          : ::geteuid());
    }
    if (path != lands) {
        EXPECT_TRUE(QFileInfo(path).isSymLink()) << "the link stays a link";
    }
    // No temporary may stay beside the file that got the text, whether the write succeeded or
    // failed.
    EXPECT_EQ(Temporaries(QFileInfo(lands).absolutePath()), QStringList());
}

// Rows fill name, prepare, asOtherUser, succeeds, mode, owner and landsIn in that order;
// NewFileIsPrivate keeps every default, so the new file is expected at 0600 and owned by the
// tester.
INSTANTIATE_TEST_SUITE_P(
    Table, AtomicWrite,
    testing::Values(WriteCase{"NewFileIsPrivate", [](const QString& d) { return d + "/program.ini"; }},
                    WriteCase{"ExistingModeAndOwnerKept",
                              [](const QString& d) {
                                  // The tester writes a file that belongs to the other user; chown
                                  // here needs root, and the row expects mode 0640 and that owner
                                  // to stay.
                                  WriteFile(d + "/program.ini", "old", 0640, OtherUid, OtherGid);
                                  return d + "/program.ini";
                              },
                              false, true, 0640, WriteCase::OtherUser},
                    WriteCase{"OtherUserInASharedFolderKeepsTheOwner",
                              [](const QString& d) {
                                  ::chmod(QFile::encodeName(d), 01777);
                                  // With the sticky bit the other user may add files to the folder
                                  // but can't rename over the tester's file. The row still expects
                                  // the text written and the tester to remain the owner.
                                  WriteFile(d + "/program.ini", "old", 0666);
                                  return d + "/program.ini";
                              },
                              true, true, 0666, WriteCase::Tester},
                    WriteCase{"UnwritableFolderWritableFileIsWrittenInPlace",
                              [](const QString& d) {
                                  // Fifteen bytes of old text against ten new ones: a write in
                                  // place that left the tail would fail the content check. The
                                  // last digit of 0646 lets the other user write the file, while
                                  // the 0755 folder lets that user create nothing.
                                  WriteFile(d + "/program.ini", "old old old old", 0646);
                                  return d + "/program.ini";
                              },
                              true, true, 0646, WriteCase::Tester},
                    WriteCase{"UnwritableFolderNewFileFails", [](const QString& d) { return d + "/program.ini"; }, true,
                              WriteCase::Tester},
                    WriteCase{"OtherUsersPrivateFileIsNotTakenOver",
                              [](const QString& d) {
                                  ::chmod(QFile::encodeName(d), 01777);
                                  // The other user can create files in this sticky folder but
                                  // can't write the tester's 0644 file. The row expects a failure
                                  // that leaves text, mode, owner and folder unchanged.
                                  WriteFile(d + "/program.ini", "mine", 0644);
                                  return d + "/program.ini";
                              },
                              true, false, 0644, WriteCase::Tester},
                    WriteCase{"ThroughALinkTheTargetIsWritten",
                              [](const QString& d) {
                                  QDir(d).mkdir("real");
                                  WriteFile(d + "/real/settings.ini", "old", 0640);
                                  // The link's target is relative, so it resolves against the
                                  // link's own folder to real/settings.ini.
                                  QFile::link("real/settings.ini", d + "/program.ini");
                                  return d + "/program.ini";
                              },
                              false, true, 0640, WriteCase::Tester, "real/settings.ini"},
                    WriteCase{"ThroughAChainOfLinksToAMissingFile",
                              [](const QString& d) {
                                  // Two links are followed, the first relative and the second
                                  // absolute, to a file that does not exist yet, which is then
                                  // created with the default 0600.
                                  QFile::link("second", d + "/program.ini");
                                  QFile::link(d + "/target.ini", d + "/second");
                                  return d + "/program.ini";
                              },
                              false, true, 0600, WriteCase::Tester, "target.ini"},
                    WriteCase{"AFifoIsNotReplaced",
                              [](const QString& d) {
                                  ::mkfifo(QFile::encodeName(d + "/program.ini"), 0600);
                                  return d + "/program.ini";
                              },
                              false, false, 0600},
                    WriteCase{"ALinkToADeviceIsRefused",
                              [](const QString& d) {
                                  QFile::link("/dev/null", d + "/program.ini");
                                  return d + "/program.ini";
                              },
                              false, false, 0666, WriteCase::Root, "program.ini"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AtomicWrite, ANewFileGetsTheAskedMode) {
    QTemporaryDir dir;
    // An empty optional means success; the third argument gives a new file 0644 instead of the
    // 0600 it gets without one.
    ASSERT_EQ(TryWriteFileAtomically(dir.filePath("lang.txt"), "x", 0644), std::nullopt);
    EXPECT_EQ(StatOf(dir.filePath("lang.txt")).st_mode & 07777, 0644u);
}

TEST(AtomicWrite, TemporariesOfAKilledSaveGoButALiveSavesStays) {
    QTemporaryDir dir;
    WriteFile(dir.filePath("program.ini"), "old");
    // This file has the same base name, a six-character suffix and no lock: it is the one leftover
    // the write is expected to remove.
    WriteFile(dir.filePath(".program.ini.tmp-abc123"), "left by a killed save");
    WriteFile(dir.filePath(".program.ini.tmp-live01"), "being written");
    WriteFile(dir.filePath(".other.ini.tmp-abc123"), "another file's");
    // This suffix has seven characters, against six for the others, and the file is expected to
    // stay.
    WriteFile(dir.filePath(".program.ini.tmp-toolong"), "not ours");
    // An exclusive flock held until after the write marks a save in progress, and that temporary
    // must survive.
    const int live = ::open(QFile::encodeName(dir.filePath(".program.ini.tmp-live01")), O_RDONLY);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    WriteFileAtomically(dir.filePath("program.ini"), "new");
    ::close(live);
    EXPECT_EQ(ReadAll(dir.filePath("program.ini")), "new");
    // entryList sorts by name by default; only .program.ini.tmp-abc123 is gone and no new
    // temporary remains.
    EXPECT_EQ(
        QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
        QStringList({".other.ini.tmp-abc123", ".program.ini.tmp-live01", ".program.ini.tmp-toolong", "program.ini"}));
}

TEST(AtomicWrite, FailureNamesTheFullPathAndTheReason) {
    try {
        WriteFileAtomically(QStringLiteral("/proc/no-such-folder/backup.ini"), "x");
        ADD_FAILURE() << "no error";
    } catch (const FileWriteError& error) {
        EXPECT_STREQ(error.what(), "Unable to write to /proc/no-such-folder/backup.ini");
        EXPECT_EQ(error.detail(), "No such file or directory");
    }
    // The non-throwing form returns the message and the reason joined by a colon; an empty name
    // gets the reason no file name.
    EXPECT_EQ(TryWriteFileAtomically(QString(), "x"), "Unable to write to : no file name");
}

// ---- reading: only regular files of sane size ----

struct ReadCase {
    const char* name;
    std::function<QString(const QString& folder)> prepare;
    FileRead::Status status;
    const char* error = "";
    bool asOtherUser = false;
};
VYR_PRINT_ROW_BY_NAME(ReadCase)

class RegularFileRead : public testing::TestWithParam<ReadCase> {};

TEST_P(RegularFileRead, ReadsOnlyRegularFilesOfSaneSize) {
    const ReadCase& row = GetParam();
    if (row.asOtherUser && !CanActAsOtherUser())
        GTEST_SKIP() << "needs root to play two users";
    QTemporaryDir dir;
    const QString path = row.prepare(dir.path());
    if (row.asOtherUser) {
        // Only the int crosses back from RunAsOtherUser, so status and error are compared inside
        // and the data goes unchecked.
        const int rc = RunAsOtherUser([&] {
            // 64 is the size limit in bytes: the eight-byte test text fits, and the 65 bytes of
            // TooLarge do not.
            const FileRead read = ReadRegularFile(path, 64);
            return read.status == row.status && read.error == QLatin1String(row.error) ? 0 : 1;
        });
        EXPECT_EQ(rc, 0);
        return;
    }
    const FileRead read = ReadRegularFile(path, 64);
    EXPECT_EQ(read.status, row.status);
    EXPECT_EQ(read.error, QLatin1String(row.error));
    EXPECT_EQ(read.data, row.status == FileRead::Read ? QByteArray("[A]\nx=1\n") : QByteArray());
}

INSTANTIATE_TEST_SUITE_P(
    Table, RegularFileRead,
    testing::Values(ReadCase{"RegularFile",
                             [](const QString& d) {
                                 WriteFile(d + "/f", "[A]\nx=1\n");
                                 return d + "/f";
                             },
                             FileRead::Read},
                    ReadCase{"LinkToARegularFile",
                             [](const QString& d) {
                                 WriteFile(d + "/f", "[A]\nx=1\n");
                                 QFile::link("f", d + "/l");
                                 return d + "/l";
                             },
                             FileRead::Read},
                    ReadCase{"Missing", [](const QString& d) { return d + "/none"; }, FileRead::Missing},
                    ReadCase{"DanglingLink",
                             [](const QString& d) {
                                 // A link to a missing target counts as Missing, the same as an
                                 // absent path.
                                 QFile::link("none", d + "/l");
                                 return d + "/l";
                             },
                             FileRead::Missing},
                    ReadCase{"FifoDoesNotBlock",
                             [](const QString& d) {
                                 ::mkfifo(QFile::encodeName(d + "/p"), 0600);
                                 // Nothing opens the FIFO for writing, so a read that waited for a
                                 // writer would hang the test; the row expects Failed.
                                 return d + "/p";
                             },
                             FileRead::Failed, "not a regular file"},
                    ReadCase{"LinkToDevZero",
                             [](const QString& d) {
                                 // /dev/zero gives bytes without end; the row expects it refused
                                 // by its type, not by the size limit.
                                 QFile::link("/dev/zero", d + "/z");
                                 return d + "/z";
                             },
                             FileRead::Failed, "not a regular file"},
                    ReadCase{"Folder", [](const QString& d) { return d; }, FileRead::Failed, "not a regular file"},
                    ReadCase{"TooLarge",
                             [](const QString& d) {
                                 WriteFile(d + "/big", QByteArray(65, 'x'));
                                 return d + "/big";
                             },
                             FileRead::Failed, "larger than 64 bytes"},
                    ReadCase{"UnreadableForTheOtherUser",
                             [](const QString& d) {
                                 ::chmod(QFile::encodeName(d), 0755);
                                 // The 0755 folder lets the other user reach the file, and 0600
                                 // keeps it unreadable to them; the error is the system's text for
                                 // EACCES.
                                 WriteFile(d + "/f", "[A]\nx=1\n", 0600);
                                 return d + "/f";
                             },
                             FileRead::Failed, "Permission denied", true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
