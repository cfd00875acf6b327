// The apply plan that vyrctl apply and the Apply window load: a profile, a targets file, the sealed
// password opened; files through the regular-file reader, refused with the text both show.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "../row_name.h"
#include "client/apply_plan.h"
#include "client/client_error.h"
#include "core/settings/password_protection.h"

namespace vyr::test {
namespace {

class ApplyPlanTest : public ::testing::Test {
protected:
    // The fixture writes every input into a temporary folder: a profile, two sealed-password
    // profiles, two targets files, a folder, a FIFO and an oversized file.
    ApplyPlanTest() {
        EXPECT_TRUE(dir.isValid());
        write("p.ini", "[Base]\nGatewayIP=10.77.1.1\nModName=Line\n");
        // A password sealed by this user on this machine, and one sealed elsewhere (another key).
        const QByteArray sealed = PasswordProtection::ForSettingsFolder(dir.path()).Protect("s3cret");
        write("sealed.ini", "[Base]\nPassword=" + sealed + "\n");
        // Sealed with a separate key file, other.key, so the settings folder's key cannot open it.
        write(
            "foreign.ini",
            "[Base]\nPassword=" +
                PasswordProtection(path("other.key"), QStringLiteral("/etc/machine-id"), QString()).Protect("s3cret") +
                "\n");
        // The MAC is written with colons in one row and without in the other. Empty cells leave
        // the profile's value: row 02 keeps ModName=Line and adds BaudRate1. The MAC ending 03 has
        // no row.
        write("t.csv", "MAC,ModName,BaudRate1\n02:77:01:01:00:01,Pump-1,\n027701010002,,9600\n");
        // Only three MAC bytes, so the row is refused.
        write("badmac.csv", "MAC,ModName\n02:77:01,Pump-1\n");
        EXPECT_TRUE(QDir(dir.path()).mkdir("folder"));
        // A named pipe, which the regular-file reader must refuse by kind.
        EXPECT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
        QFile big(path("big.csv"));
        // resize() makes the file one byte over the limit without writing content, enough to
        // trigger the size refusal.
        EXPECT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(TargetsFileMaxBytes + 1));
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    void write(const QString& name, const QByteArray& bytes) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Replaces every "@/" with the fixture folder and a slash, so case texts stay the same
    // whatever temporary path is used. This applies to paths and expected messages alike.
    QString expand(const char* text) const {
        return QString::fromUtf8(text).replace(QStringLiteral("@/"), dir.path() + QLatin1Char('/'));
    }
    static QString Shown(const QList<FieldChange>& changes) {
        QStringList out;
        for (const FieldChange& change : changes)
            out << change.field.cliName() + QLatin1Char('=') + change.value;
        return out.join(QStringLiteral(", "));
    }

    QTemporaryDir dir;
};

struct PlanCase {
    const char* name;
    const char* profile; // "@/name" in the fixture's folder
    const char* targets;
    // Refused: the text. Loaded: what the plan gives the modules ...:01, ...:02 and ...:03, each
    // "MAC: fields" or "MAC: -" where the plan has no row for it.
    const char* expected;
    bool refused;
};
VYR_PRINT_ROW_BY_NAME(PlanCase)

class ApplyPlanCases : public ApplyPlanTest, public testing::WithParamInterface<PlanCase> {};

TEST_P(ApplyPlanCases, LoadedOrRefused) {
    const PlanCase& c = GetParam();
    try {
        // The profile, the targets file and the settings folder whose key opens sealed passwords.
        const ApplyPlan plan = LoadApplyPlan(expand(c.profile), expand(c.targets), dir.path());
        ASSERT_FALSE(c.refused) << "loaded";
        QStringList shown;
        for (const QByteArray mac : {"02 77 01 01 00 01", "02 77 01 01 00 02", "02 77 01 01 00 03"})
            shown << QString::fromLatin1(mac.right(2)) + QStringLiteral(": ") +
                         (plan.covers(mac) ? Shown(plan.changesFor(mac)) : QStringLiteral("-"));
        EXPECT_EQ(shown.join(QStringLiteral("; ")).toStdString(), std::string(c.expected));
    } catch (const ClientError& e) {
        ASSERT_TRUE(c.refused) << e.what();
        EXPECT_EQ(e.exitCode, ResultUsage);
        EXPECT_EQ(std::string(e.what()), expand(c.expected).toStdString());
    }
}

// With no targets file the profile applies to every MAC. With one, only listed MACs are covered. A
// row's value replaces the profile's value of the same field in place, and new fields follow.
const PlanCase PlanCases[] = {
    {"ProfileForEveryModule", "@/p.ini", "",
     "01: GatewayIP=10.77.1.1, ModName=Line; 02: GatewayIP=10.77.1.1, ModName=Line; 03: GatewayIP=10.77.1.1, "
     "ModName=Line",
     false},
    {"RowsOverTheProfile", "@/p.ini", "@/t.csv",
     "01: GatewayIP=10.77.1.1, ModName=Pump-1; 02: GatewayIP=10.77.1.1, ModName=Line, BaudRate1=9600; 03: -", false},
    {"SealedPasswordOpened", "@/sealed.ini", "", "01: password=s3cret; 02: password=s3cret; 03: password=s3cret",
     false},
    {"PasswordSealedElsewhere", "@/foreign.ini", "",
     "@/foreign.ini: the password was sealed by another user or on another machine; write the plain password in its "
     "place",
     true},
    {"ProfileMissing", "@/none.ini", "", "@/none.ini: no such file", true},
    {"ProfileIsAFolder", "@/folder", "", "@/folder is a folder, not a file", true},
    {"ProfileIsAFifo", "@/fifo", "", "@/fifo is a FIFO (named pipe), not a file", true},
    {"TargetsMissing", "@/p.ini", "@/none.csv", "@/none.csv: no such file", true},
    {"TargetsIsAFifo", "@/p.ini", "@/fifo", "@/fifo is a FIFO (named pipe), not a file", true},
    {"TargetsIsADevice", "@/p.ini", "/dev/zero", "/dev/zero is a device, not a file", true},
    {"TargetsTooLarge", "@/p.ini", "@/big.csv", "@/big.csv: larger than 16777216 bytes", true},
    {"TargetsRowWithoutAMac", "@/p.ini", "@/badmac.csv", "@/badmac.csv, line 2: '02:77:01' is not a MAC address", true},
};

// Each instance is named after its case's name.
INSTANTIATE_TEST_SUITE_P(ApplyPlan, ApplyPlanCases, testing::ValuesIn(PlanCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vyr::test
