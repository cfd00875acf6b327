/*
 * Tests PasswordProtection, which seals a password into a one-line "enc1:" value using a key file
 * and a machine id file, and opens such values again. Each fixture test gets a fresh temporary
 * folder holding a machine id file, and Protection() builds objects over paths in that folder, so
 * separate objects share one key file. Most tests seal a value first and then change the key file,
 * the machine id or the stored text to see what still opens. Other tests check how the key file is
 * created, what mode it gets, and that a key file giving no key is never replaced.
 */
#include "core/settings/password_protection.h"

#include "core/settings/ini_file.h"

#include "../row_name.h"
#include "other_user.h"
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <sys/stat.h>

using vyr::PasswordProtection;
using vyr::SettingsWriteError;
using vyr::test::CanActAsOtherUser;
using vyr::test::OtherGid;
using vyr::test::OtherUid;

namespace {

// ASSERT_TRUE here returns only from this helper: a failed open marks the test as failed, but the
// caller goes on with the file missing.
void WriteFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// A settings folder with its own machine id file, so tests can play another machine.
class PasswordProtectionTest : public testing::Test {
protected:
    // The machine id file is written before every test; tests that play another machine write a
    // second file beside it and pass its name to Protection().
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        WriteFile(dir.filePath("machine-id"), "0123456789abcdef0123456789abcdef\n");
    }
    // Both names are joined to the temporary folder, so naming a file that was never written gives
    // a path with nothing there, as the missing machine id test needs.
    PasswordProtection Protection(const QString& keyName = "password.key", const QString& machineId = "machine-id") {
        return PasswordProtection(dir.filePath(keyName), dir.filePath(machineId));
    }
    QTemporaryDir dir;
};

class PasswordRoundTrip : public PasswordProtectionTest, public testing::WithParamInterface<QByteArray> {};

TEST_P(PasswordRoundTrip, OpensWhatItSealedAndHidesIt) {
    const PasswordProtection protection = Protection();
    const QByteArray stored = protection.Protect(GetParam());
    EXPECT_TRUE(stored.startsWith("enc1:"));
    EXPECT_TRUE(PasswordProtection::IsProtected(stored));
    // Strings shorter than three bytes could turn up in the base64 text by chance, and the empty
    // string is contained in every value, so only longer ones are searched for.
    if (GetParam().size() >= 3) {
        EXPECT_FALSE(stored.contains(GetParam()));
    }
    // A value is one line of an INI file.
    EXPECT_FALSE(stored.contains('\n') || stored.contains('\r') || stored.contains('\0'));
    EXPECT_EQ(protection.Unprotect(stored), GetParam());
    // A fresh nonce each time: equal passwords do not give equal values.
    EXPECT_NE(protection.Protect(GetParam()), stored);
}

// The rows cover the empty password, high bytes, exactly 16 bytes, an embedded NUL kept by the
// explicit length 8, and 300 bytes.
INSTANTIATE_TEST_SUITE_P(Table, PasswordRoundTrip,
                         testing::Values(QByteArray(""), QByteArray("qovex"), QByteArray("\xC3\xDC\xC2\xEB"),
                                         QByteArray("exactly16bytes!!"), QByteArray("with\0nul", 8),
                                         QByteArray(300, 'p')));

TEST_F(PasswordProtectionTest, KeyFileIsCreatedOnceWithOwnerOnlyMode) {
    const QString keyPath = dir.filePath("password.key");
    EXPECT_FALSE(QFileInfo::exists(keyPath));
    // Reading alone never creates a key.
    EXPECT_EQ(Protection().Unprotect("enc1:" + QByteArray(76, 'A')), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(keyPath));

    const QByteArray stored = Protection().Protect("qovex");
    ASSERT_TRUE(QFileInfo(keyPath).isFile());
    EXPECT_EQ(QFileInfo(keyPath).size(), 32);
    // Masking with 0x0FFF drops Qt's owner flags and keeps the user, group and other bits, so this
    // checks that only the user may read and write.
    EXPECT_EQ(QFile::permissions(keyPath) & 0x0FFF, QFileDevice::ReadUser | QFileDevice::WriteUser);

    QFile key(keyPath);
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    const QByteArray first = key.readAll();
    // A second seal through a new object must reuse the existing key; the still-open handle shows
    // this by reading the same 32 bytes.
    Protection().Protect("again");
    key.seek(0);
    EXPECT_EQ(key.readAll(), first);
    EXPECT_EQ(Protection().Unprotect(stored), "qovex");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"machine-id", "password.key"}));
}

// A key file that others may read gives away what it sealed: the user's own is made private again
// (mode 600) and still opens its values; another owner's is not used at all.
TEST_F(PasswordProtectionTest, AKeyFileReadableByOthersIsMadePrivateOrNotUsed) {
    const QString keyPath = dir.filePath("password.key");
    const QByteArray name = QFile::encodeName(keyPath);
    const QByteArray stored = Protection().Protect("qovex");
    ASSERT_EQ(::chmod(name.constData(), 0644), 0);
    // Opening with the user's own key file at 0644 still works, and as a side effect it puts the
    // mode back to 0600.
    EXPECT_EQ(Protection().Unprotect(stored), "qovex");
    EXPECT_EQ(QFile::permissions(keyPath) & 0x0FFF, QFileDevice::ReadUser | QFileDevice::WriteUser);
    if (!CanActAsOtherUser())
        GTEST_SKIP() << "giving the key file to another owner needs root";
    // The mode is set again after the chown, so the file is both owned by another user and
    // readable by others.
    ASSERT_EQ(::chown(name.constData(), OtherUid, OtherGid), 0);
    ASSERT_EQ(::chmod(name.constData(), 0644), 0);
    EXPECT_EQ(Protection().Unprotect(stored), std::nullopt);
    EXPECT_THROW(Protection().Protect("again"), SettingsWriteError);
    struct stat st {};
    ASSERT_EQ(::stat(name.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u); // another's file is left as it is
}

TEST_F(PasswordProtectionTest, PlainValuesComeBackUnchanged) {
    const PasswordProtection protection = Protection();
    const QByteArray sealed = protection.Protect("qovex");
    // Values too short to be protected are plain passwords, even when they begin with the prefix.
    for (const QByteArray& plain :
         {QByteArray(""), QByteArray("qovex"), QByteArray("enc"), QByteArray("ENC1:x"), QByteArray("enc1:"),
          QByteArray("enc1:***"), QByteArray("enc1:\x01\xff\x00\x80", 9), QByteArray("enc1:secret"),
          sealed.left(PasswordProtection::MinimumProtectedSize() - 1)})
        EXPECT_EQ(protection.Unprotect(plain), plain) << plain.toStdString();
    // The minimum of 81 is the 5-character prefix plus 76 base64 characters; the row built from
    // sealed.left(80) is one character short of this, so it reads as plain.
    EXPECT_EQ(PasswordProtection::MinimumProtectedSize(), 81);
    EXPECT_EQ(sealed.size(), 81) << "an empty or short password seals to the minimum";
}

struct UnopenableCase {
    const char* name;
    // Changes the situation after "qovex" was sealed into `stored`; returns the value to open.
    std::function<QByteArray(const QTemporaryDir&, const QByteArray& stored)> change;
    const char* machineId = "machine-id";
};
VYR_PRINT_ROW_BY_NAME(UnopenableCase)

class PasswordUnopenable : public PasswordProtectionTest, public testing::WithParamInterface<UnopenableCase> {};

TEST_P(PasswordUnopenable, CountsAsMissing) {
    // The value is sealed with the setup's key and machine id before the row changes anything; a
    // second machine id file is then written for the row that opens as another machine.
    const QByteArray stored = Protection().Protect("qovex");
    WriteFile(dir.filePath("other-machine-id"), "fedcba9876543210fedcba9876543210\n");
    const QByteArray value = GetParam().change(dir, stored);
    // Every changed situation must give nullopt, the same answer as for a missing value, rather
    // than wrong bytes.
    EXPECT_EQ(Protection("password.key", GetParam().machineId).Unprotect(value), std::nullopt);
}

// Decodes the part after the 5-character prefix, flips the lowest bit of one byte and encodes it
// again, so the value keeps its length and prefix and stays valid base64.
QByteArray FlipByte(const QByteArray& stored, int index) {
    QByteArray sealed = QByteArray::fromBase64(stored.mid(5));
    sealed[index] = char(sealed[index] ^ 0x01);
    return "enc1:" + sealed.toBase64();
}

// Truncated appends four base64 characters, which decode to three zero bytes after the sealed
// data. NotBase64 is 85 characters long, past the minimum, so it is treated as sealed and fails to
// decode rather than coming back as plain.
INSTANTIATE_TEST_SUITE_P(
    Table, PasswordUnopenable,
    testing::Values(
        UnopenableCase{"AnotherUsersKey",
                       [](const QTemporaryDir& dir, const QByteArray& stored) {
                           // The key is removed and a new random one is made by sealing another
                           // password, so the old value meets a different key at the same path.
                           QFile::remove(dir.filePath("password.key"));
                           PasswordProtection(dir.filePath("password.key"), dir.filePath("machine-id")).Protect("x");
                           return stored;
                       }},
        UnopenableCase{"AnotherMachine", [](const QTemporaryDir&, const QByteArray& stored) { return stored; },
                       "other-machine-id"},
        UnopenableCase{"NoKeyFile",
                       [](const QTemporaryDir& dir, const QByteArray& stored) {
                           QFile::remove(dir.filePath("password.key"));
                           return stored;
                       }},
        UnopenableCase{"DamagedKeyFile",
                       [](const QTemporaryDir& dir, const QByteArray& stored) {
                           WriteFile(dir.filePath("password.key"), "short");
                           return stored;
                       }},
        UnopenableCase{"FlippedNonceByte",
                       [](const QTemporaryDir&, const QByteArray& stored) { return FlipByte(stored, 0); }},
        UnopenableCase{"FlippedSealedByte",
                       [](const QTemporaryDir&, const QByteArray& stored) { return FlipByte(stored, 40); }},
        UnopenableCase{"Truncated", [](const QTemporaryDir&, const QByteArray& stored) { return stored + "AAAA"; }},
        UnopenableCase{"NotBase64",
                       [](const QTemporaryDir&, const QByteArray&) { return "enc1:" + QByteArray(80, '*'); }}),
    [](const auto& info) { return std::string(info.param.name); });

// An existing key file that gives no key is never replaced: whatever it sealed would be lost.
struct KeptKeyFileCase {
    const char* name;
    // Sets up the key path before sealing; it may leave a short or long file, a FIFO or a dangling
    // link there.
    std::function<void(const QString& keyPath)> prepare;
};
VYR_PRINT_ROW_BY_NAME(KeptKeyFileCase)

class KeyFileLeftAlone : public PasswordProtectionTest, public testing::WithParamInterface<KeptKeyFileCase> {};

TEST_P(KeyFileLeftAlone, SealingFailsAndTheFileStays) {
    const QString keyPath = dir.filePath("password.key");
    GetParam().prepare(keyPath);
    // The state is recorded before sealing, so the test can see whether the failed seal swapped a
    // link for a file or changed the size.
    const QFileInfo before(keyPath);
    try {
        Protection().Protect("qovex");
        ADD_FAILURE() << "sealed with a key file that gives no key";
    } catch (const SettingsWriteError& error) {
        EXPECT_EQ(error.path(), keyPath);
        EXPECT_FALSE(error.detail().isEmpty());
    }
    const QFileInfo after(keyPath);
    EXPECT_EQ(after.isSymLink(), before.isSymLink());
    EXPECT_EQ(after.size(), before.size());
    // QDir::System also lists the FIFO and the dangling link, so a count of two means the key path
    // and the machine id file and nothing else.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden).size(), 2) << "no temporary left";
}

// Damaged has 5 bytes and TooLong has 33, where a usable key file has 32; the FIFO and the link to
// a missing target are not regular files.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyFileLeftAlone,
    testing::Values(
        KeptKeyFileCase{"Damaged", [](const QString& key) { WriteFile(key, "short"); }},
        KeptKeyFileCase{"TooLong", [](const QString& key) { WriteFile(key, QByteArray(33, 'k')); }},
        KeptKeyFileCase{"Fifo", [](const QString& key) { ASSERT_EQ(::mkfifo(QFile::encodeName(key), 0600), 0); }},
        KeptKeyFileCase{"BrokenLink", [](const QString& key) { ASSERT_TRUE(QFile::link(key + ".gone", key)); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PasswordProtectionTest, MissingMachineIdStillWorksButDiffersFromAPresentOne) {
    const PasswordProtection noId = Protection("password.key", "no-such-machine-id");
    // Without a machine id file, sealing and opening still work. The value does not open with the
    // setup's machine id, though, so the id takes part in sealing.
    const QByteArray stored = noId.Protect("qovex");
    EXPECT_EQ(noId.Unprotect(stored), "qovex");
    EXPECT_EQ(Protection().Unprotect(stored), std::nullopt);
}

TEST_F(PasswordProtectionTest, KeyThatCannotBeCreatedIsAWriteErrorNamingTheKeyFile) {
    // A plain file where the folder should be makes creating the key fail, whatever the user's
    // rights.
    WriteFile(dir.filePath("blocker"), "a file where the folder should be");
    const QString keyPath = dir.filePath("blocker/password.key");
    try {
        PasswordProtection(keyPath, dir.filePath("machine-id")).Protect("qovex");
        ADD_FAILURE() << "no error";
    } catch (const SettingsWriteError& error) {
        EXPECT_EQ(QString::fromStdString(error.what()), "Unable to write to " + keyPath);
    }
}

} // namespace
