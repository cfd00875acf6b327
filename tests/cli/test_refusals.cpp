// Bad input is refused before anything is sent: each row is one command line whose files or options
// are wrong; it must end with exit 2, say what is wrong, and leave the module without a single frame
// (the search frame included).
#include "../row_name.h"
#include "cli_fixture.h"

#include "cli/exit_codes.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace vyr::test {
namespace {

// One refused command line, together with the files it needs and the text the refusal must
// contain.
struct RefusalRow {
    const char* name;
    // The command line; {dir} stands for the test's folder, where the files below are written.
    QStringList args;
    // The content is written as raw bytes. Rows that need NUL bytes build the array with an
    // explicit length, such as 16 or 30, because a plain literal would stop at the first NUL.
    QList<std::pair<const char*, QByteArray>> files; // name in {dir}, content
    // It is matched as a substring, so rows give only the part that does not depend on the
    // temporary path, such as "/fifo is a FIFO …".
    const char* error;                               // part of the message on standard error
};
VYR_PRINT_ROW_BY_NAME(RefusalRow)

const QByteArray Profile = "[Base]\nGatewayIP=10.77.1.1\n";

// The fifo is made by the test itself, while /dev/zero and /dev/null are system devices. The
// oversized profile is 7 header bytes plus 1100000 semicolons, which is 1100007 bytes, above the
// 1048576 limit the message names.
const RefusalRow RefusalRows[] = {
    {"targets_device",
     {"apply", "{dir}/p.ini", "--targets", "/dev/zero", "--yes"},
     {{"p.ini", Profile}},
     "/dev/zero is a device, not a file"},
    {"targets_fifo",
     {"apply", "{dir}/p.ini", "--targets", "{dir}/fifo", "--yes"},
     {{"p.ini", Profile}},
     "/fifo is a FIFO (named pipe), not a file"},
    {"targets_folder",
     {"apply", "{dir}/p.ini", "--targets", "{dir}", "--yes"},
     {{"p.ini", Profile}},
     "is a folder, not a file"},
    {"targets_missing",
     {"apply", "{dir}/p.ini", "--targets", "{dir}/none.csv"},
     {{"p.ini", Profile}},
     "none.csv: no such file"},
    {"profile_folder", {"apply", "{dir}", "--all", "--yes"}, {}, "is a folder, not a file"},
    {"profile_oversized",
     {"apply", "{dir}/big.ini", "--all", "--yes"},
     {{"big.ini", "[Base]\n" + QByteArray(1100000, ';')}},
     "big.ini: larger than 1048576 bytes"},
    {"profile_utf16",
     {"apply", "{dir}/u16.ini", "--all", "--yes"},
     {{"u16.ini", QByteArray("\xFF\xFE[\0B\0a\0s\0e\0]\0\n\0", 16)}},
     "u16.ini holds NUL bytes: it is no INI text file"},
    {"match_open_bracket",
     {"apply", "{dir}/p.ini", "--match", "name=[", "--yes"},
     {{"p.ini", Profile}},
     "--match 'name=[': the pattern '[' opens [ without closing it"},
    {"set_match_open_bracket",
     {"set", "--match", "name=Pump[", "ModName=x", "--yes"},
     {},
     "opens [ without closing it"},
    {"duplicate_column",
     {"apply", "{dir}/p.ini", "--targets", "{dir}/t.csv", "--yes"},
     {{"p.ini", Profile}, {"t.csv", "MAC,StaticIP,StaticIP\n027701010000,10.77.1.50,10.77.1.51\n"}},
     "t.csv, line 1: column 'StaticIP' is given twice"},
    {"duplicate_profile_key",
     {"apply", "{dir}/d.ini", "--all", "--yes"},
     {{"d.ini", "[Base]\nGatewayIP=10.77.1.1\ngatewayip=10.77.1.2\n"}},
     "d.ini: [Base] gatewayip is given twice"},
    {"duplicate_profile_section",
     {"apply", "{dir}/d.ini", "--all", "--yes"},
     {{"d.ini", "[Base]\nGatewayIP=10.77.1.1\n[base]\nModName=x\n"}},
     "d.ini: section [base] is given twice"},
    {"duplicate_field_on_the_command_line",
     {"set", "027701010000", "ModName=a", "ModName=b"},
     {},
     "ModName is given twice"},
    {"escape_in_a_name_cell",
     {"apply", "{dir}/p.ini", "--targets", "{dir}/t.csv", "--yes"},
     {{"p.ini", Profile}, {"t.csv", "MAC,ModName\n027701010000,Line\x1b[2J\n"}},
     "t.csv, line 2: ModName: the value holds the control character U+001B"},
    {"nul_in_a_name_cell",
     {"apply", "{dir}/p.ini", "--targets", "{dir}/t.csv", "--yes"},
     {{"p.ini", Profile}, {"t.csv", QByteArray("MAC,ModName\n027701010000,Li\0ne\n", 30)}},
     "t.csv holds NUL bytes: it is no text file"},
    {"escape_on_the_command_line",
     {"set", "027701010000", "ModName=a\x1b]0;x"},
     {},
     "ModName: the value holds the control character U+001B"},
    {"targets_binary",
     {"apply", "{dir}/p.ini", "--targets", "{dir}/b.csv", "--yes"},
     {{"p.ini", Profile}, {"b.csv", "MAC,ModName\n\xC3\x28\xFF\xFE\n"}},
     "b.csv is not UTF-8 text"},
    {"backup_into_a_missing_folder", {"backup", "027701010000", "{dir}/none/backup.ini"}, {}, "the folder"},
    {"backup_onto_a_folder", {"backup", "027701010000", "{dir}"}, {}, "is a folder: name the file to write"},
    {"restore_from_a_folder", {"restore", "027701010000", "{dir}"}, {}, "is a folder, not a file"},
    {"restore_from_a_device", {"restore", "027701010000", "/dev/null"}, {}, "/dev/null is a device, not a file"},
    {"upgrade_image_fifo", {"upgrade", "{dir}/fifo", "--all", "--yes"}, {}, "/fifo is a FIFO (named pipe), not a file"},
    {"upgrade_image_folder", {"upgrade", "{dir}", "027701010000"}, {}, "is a folder, not a file"},
    {"upgrade_image_device",
     {"upgrade", "/dev/zero", "--all", "--yes"},
     {},
     "the firmware image /dev/zero is a device, not a file"},
    {"upgrade_key_not_a_key",
     {"upgrade", "{dir}/i.bin", "--all", "--yes", "--key-file", "{dir}/k"},
     {{"i.bin", "image"}, {"k", "xyz"}},
     "/k: the upgrade key holds a character that is no hex digit"},
    {"upgrade_one_in_another_subnet",
     {"upgrade", "--ip", "192.0.2.7", "--mac", "027701010000", "{dir}/i.bin"},
     {{"i.bin", "image"}},
     "192.0.2.7 is not in the subnet of any interface of this computer"},
};

// The same CliTest fixture as the other command-line tests, with each RefusalRow handed in as the
// parameter.
class Refusals : public CliTest, public ::testing::WithParamInterface<RefusalRow> {};

TEST_P(Refusals, ExitTwoSayWhatIsWrongAndSendNothing) {
    const RefusalRow& row = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A named pipe called fifo is made in every run so that the FIFO rows find it. mkfifo returns
    // 0 on success, and the assertion stops the case if it cannot be made.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0600), 0);
    // Rows with no files write nothing. Their paths either name files that do not exist or point
    // at the folder itself.
    for (const auto& [name, content] : row.files) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QStringList args;
    // Each {dir} is replaced by the temporary folder's path; arguments without it pass through
    // unchanged.
    for (const QString& arg : row.args)
        args << QString(arg).replace(QStringLiteral("{dir}"), dir.path());
    // ExitUsage is exit code 2; standard error is printed on failure.
    EXPECT_EQ(run(args), ExitUsage) << errText.toStdString();
    EXPECT_TRUE(errText.contains(QString::fromUtf8(row.error))) << errText.toStdString();
    // Not even the search frame may be received. On failure it prints the frame count and the
    // first frame in hex.
    EXPECT_TRUE(module.received.isEmpty())
        << module.received.size() << " frames, the first " << module.received.value(0).toHex(' ').toStdString();
    // No kilobytes of replacement characters or control characters echoed.
    EXPECT_LT(errText.size(), 400) << errText.toStdString();
    // U+FFFD would show that the UTF-16 or non-UTF-8 bytes were decoded and echoed. ESC would show
    // that a control character from the escape rows reached the terminal.
    EXPECT_FALSE(errText.contains(QChar(0xFFFD)));
    EXPECT_FALSE(errText.contains(QChar(0x1B)));
}

// The lambda gives each case the row's name, so a failure reads as Cli/Refusals.<row name>.
INSTANTIATE_TEST_SUITE_P(Cli, Refusals, ::testing::ValuesIn(RefusalRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vyr::test
