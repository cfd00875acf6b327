// Firmware below 2002 takes no configuration, whatever the command and however its modules are named:
// each row is one command line against modules with firmware 2001. It must end with exit 5, say why,
// and leave the modules with the search frame alone.
#include "../row_name.h"
#include "cli_fixture.h"

#include "cli/exit_codes.h"
#include "core/protocol/commands.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vyr::test {
namespace {

// Each row becomes one test case, and its name is also the test's parameter name (see the
// instantiation below), so names must be unique and hold only letters, digits and underscores.
struct OldFirmwareRow {
    const char* name;
    // The command line; {dir} stands for the test's folder, which holds p.ini (a profile), t.csv (a
    // targets file naming both modules) and backups/ (a backup file of each module).
    QStringList args;
    // An empty outcome marks a command naming one module by MAC or address; it is checked by its
    // exact standard error. Otherwise the first line of standard output must carry this word. The
    // table gives apply_one "failed", so apply reports per module even when only one MAC is named.
    const char* outcome; // the word of each module's line with several modules; empty for one
};
VYR_PRINT_ROW_BY_NAME(OldFirmwareRow)

// The module of the fixture (02 77 01 01 00 00 at 10.77.1.11) and a second one, both at firmware 2001.
const OldFirmwareRow OldFirmwareRows[] = {
    {"set_one", {"set", "027701010000", "ModName=x"}, ""},
    {"set_list", {"set", "027701010000", "027702020000", "ModName=x", "--yes"}, "failed"},
    {"set_all", {"set", "--all", "ModName=x", "--yes"}, "failed"},
    {"set_match", {"set", "--match", "name=*", "ModName=x", "--yes"}, "failed"},
    {"set_store_reset_one", {"set", "10.77.1.11", "StaticIP=10.77.1.50", "--store", "--reset"}, ""},
    {"store_one", {"store", "027701010000"}, ""},
    {"store_list", {"store", "027701010000", "027702020000", "--yes"}, "failed"},
    {"store_all", {"store", "--all", "--yes"}, "failed"},
    {"store_match", {"store", "--match", "version<2002", "--yes"}, "failed"},
    {"reset_one", {"reset", "10.77.1.11"}, ""},
    {"reset_list", {"reset", "027701010000", "027702020000", "--yes"}, "failed"},
    {"reset_all", {"reset", "--all", "--yes"}, "failed"},
    {"reset_match", {"reset", "--match", "ip=10.77.0.0/16", "--yes"}, "failed"},
    {"defaults_one", {"defaults", "027701010000"}, ""},
    {"defaults_list", {"defaults", "027701010000", "027702020000", "--yes"}, "failed"},
    {"defaults_all", {"defaults", "--all", "--yes"}, "failed"},
    {"defaults_match", {"defaults", "--match", "name=*", "--yes"}, "failed"},
    {"apply_one", {"apply", "{dir}/p.ini", "027701010000"}, "failed"},
    {"apply_list", {"apply", "{dir}/p.ini", "027701010000", "027702020000", "--yes"}, "failed"},
    {"apply_all", {"apply", "{dir}/p.ini", "--all", "--yes"}, "failed"},
    {"apply_match", {"apply", "{dir}/p.ini", "--match", "name=*", "--yes"}, "failed"},
    {"apply_targets", {"apply", "{dir}/p.ini", "--targets", "{dir}/t.csv", "--store", "--yes"}, "failed"},
    {"apply_check_all", {"apply", "{dir}/p.ini", "--all", "--check"}, "failed"},
    {"apply_check_targets", {"apply", "{dir}/p.ini", "--targets", "{dir}/t.csv", "--check"}, "failed"},
    {"restore_one", {"restore", "027701010000", "{dir}/backups/027701010000.ini", "--store"}, ""},
    {"restore_from", {"restore", "--from", "{dir}/backups", "--store", "--yes"}, "skipped"},
    {"restore_from_list", {"restore", "--from", "{dir}/backups", "027701010000", "027702020000", "--yes"}, "skipped"},
    {"restore_from_all", {"restore", "--from", "{dir}/backups", "--all", "--yes"}, "skipped"},
    {"restore_from_match", {"restore", "--from", "{dir}/backups", "--match", "name=*", "--yes"}, "skipped"},
    {"backup_one", {"backup", "027701010000", "{dir}/b.ini"}, ""},
    {"backup_list", {"backup", "027701010000", "027702020000", "{dir}/out"}, "skipped"},
    {"backup_all", {"backup", "--all", "{dir}/out"}, "skipped"},
    {"backup_match", {"backup", "--match", "name=*", "{dir}/out"}, "skipped"},
    {"read_one", {"read", "027701010000"}, ""},
    {"read_all", {"read", "--all"}, "failed"},
    {"web_one", {"web", "10.77.1.11"}, ""},
    {"web_match", {"web", "--match", "name=*"}, "failed"},
};

// It is compared whole in three places: the one-module error line, the brackets of the per-module
// line and the JSON reason and error message. It names the fixture module because that module's
// line is the one checked.
const QString Reason = QStringLiteral("module 02 77 01 01 00 00 has firmware 2001; vyrctl configures firmware 2002 or "
                                      "later: upgrade it first (vyrctl upgrade)");

// CliTest supplies the fake module, run(), commands(), outText and errText; the parameter
// interface hands each row in through GetParam().
class OldFirmware : public CliTest, public ::testing::WithParamInterface<OldFirmwareRow> {};

TEST_P(OldFirmware, ExitFiveSayWhyAndSendNothingButTheSearch) {
    const OldFirmwareRow& row = GetParam();
    // Firmware 2001 on the fixture module is what every row must be refused for.
    module.version = 2001;
    // A second module, also at 2001, gives the list, --all and --match rows two modules to refuse,
    // and it is the one t.csv and backups/ name besides the fixture module.
    module.addOtherModule("02 77 02 02 00 00", "10.77.2.12", 2001);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // backups/ must exist before the files below are written into it, since opening a file for
    // writing does not make its folder.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("backups")));
    const QList<std::pair<QString, QByteArray>> files = {
        {QStringLiteral("p.ini"), "[Port0]\nBaudRate0=9600\n"},
        {QStringLiteral("t.csv"), "MAC,StaticIP\n027701010000,10.77.1.50\n027702020000,10.77.1.51\n"},
        {QStringLiteral("backups/027701010000.ini"), "[Port0]\nBaudRate0=9600\n"},
        {QStringLiteral("backups/027702020000.ini"), "[Port0]\nBaudRate0=9600\n"},
    };
    // Every file is written for every row, so one folder layout serves all the command lines in
    // the table.
    for (const auto& [name, content] : files) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QStringList args;
    // Each {dir} is replaced by the temporary folder's path; arguments without it pass through
    // unchanged.
    for (const QString& arg : row.args)
        args << QString(arg).replace(QStringLiteral("{dir}"), dir.path());

    // ExitFirmware is exit code 5. Both outputs are printed on failure to show what the program
    // said instead.
    EXPECT_EQ(run(args), ExitFirmware) << (outText + errText).toStdString();
    // Only the search frame may be recorded. A read, set, store or reset would add a command after
    // CmdSearch.
    EXPECT_EQ(commands(), QList<int>{CmdSearch});
    // This tests for an empty outcome string. A one-module command writes only to standard error,
    // as "vyrctl <command>: <reason>", with the command word taken from the first argument.
    if (*row.outcome == 0) {
        EXPECT_EQ(errText, QStringLiteral("vyrctl %1: %2\n").arg(args.first(), Reason));
    } else {
        // The per-module line is the MAC, the address padded with spaces, the outcome word and the
        // reason in brackets. Only its start is compared because more lines may follow it, such as
        // the second module's line or a summary.
        const QString line = QStringLiteral("02 77 01 01 00 00  10.77.1.11       %1  (%2)\n")
                                 .arg(QString::fromLatin1(row.outcome), Reason);
        EXPECT_TRUE(outText.startsWith(line)) << outText.toStdString();
    }
}

// The lambda gives each case the row's name, so a failure reads as Cli/OldFirmware.<row name>.
INSTANTIATE_TEST_SUITE_P(Cli, OldFirmware, ::testing::ValuesIn(OldFirmwareRows),
                         [](const auto& info) { return std::string(info.param.name); });

// With --json a refused module's result carries the error (exit code 5) and, when skipped, the reason.
TEST_F(CliTest, AnOldFirmwareResultInJsonCarriesItsErrorAndReason) {
    // Only the fixture module is present, and it is at firmware 2001.
    module.version = 2001;
    QTemporaryDir dir;
    ASSERT_EQ(run({QStringLiteral("backup"), QStringLiteral("--all"), dir.path(), QStringLiteral("--json")}),
              ExitFirmware);
    // The result of the first module in the "modules" array. A missing key or a bad document gives
    // empty values, so the checks below fail instead of crashing.
    const QJsonObject result =
        QJsonDocument::fromJson(outText.toUtf8()).object().value(QStringLiteral("modules")).toArray().at(0).toObject();
    EXPECT_EQ(result.value(QStringLiteral("outcome")).toString(), QStringLiteral("skipped"));
    // The module's own exitCode in the JSON matches the process exit code.
    EXPECT_EQ(result.value(QStringLiteral("exitCode")).toInt(), 5);
    EXPECT_EQ(result.value(QStringLiteral("reason")).toString(), Reason);
    EXPECT_EQ(result.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString(), Reason);
    EXPECT_EQ(commands(), QList<int>{CmdSearch});
}

} // namespace
} // namespace vyr::test
