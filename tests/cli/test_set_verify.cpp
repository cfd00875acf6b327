// vyrctl set, of one module and of several, is the same work: every named field is read back (the
// running settings after a set, the stored ones after --store, the stored ones where the module answers
// after --reset), and --store and --reset go out as asked also when the fields hold their values.
#include "../row_name.h"
#include "cli_fixture.h"

#include "cli/exit_codes.h"
#include "core/protocol/commands.h"

namespace vyr::test {
namespace {

struct SetRow {
    const char* name;
    QStringList args;
    bool takesBlocks; // false: the module acknowledges a block and keeps its settings
    int exitCode;
    QList<int> commands;
    const char* out;
    const char* err;
};
VYR_PRINT_ROW_BY_NAME(SetRow)

const SetRow SetRows[] = {
    {"one_set_kept",
     {"set", "027701010000", "BaudRate0=9600"},
     false,
     ExitModuleError,
     {CmdSearch, CmdReadTemporary, CmdSetPort0, CmdReadTemporary},
     "",
     "vyrctl set: verify: the running BaudRate0 is 115200, expected 9600\n"},
    {"one_store_reset_kept",
     {"set", "027701010000", "BaudRate0=9600", "--store", "--reset"},
     false,
     ExitModuleError,
     {CmdSearch, CmdReadTemporary, CmdSetPort0, CmdStoreSettings, CmdReset, CmdReadSettings},
     "",
     "vyrctl set: verify: the stored BaudRate0 is 115200, expected 9600\n"},
    {"all_store_reset_kept",
     {"set", "--all", "BaudRate0=9600", "--store", "--reset"},
     false,
     ExitModuleError,
     {CmdSearch, CmdReadTemporary, CmdSetPort0, CmdStoreSettings, CmdReset, CmdReadSettings},
     "02 77 01 01 00 00  10.77.1.11      -> 192.168.0.7  failed  BaudRate0: 115200 -> 9600  (verify: the stored "
     "BaudRate0 is 115200, expected 9600)\n"
     "1 module: 1 failed\n",
     ""},
    {"one_store_reset_taken",
     {"set", "027701010000", "BaudRate0=9600", "--store", "--reset"},
     true,
     ExitDone,
     {CmdSearch, CmdReadTemporary, CmdSetPort0, CmdStoreSettings, CmdReset, CmdReadSettings},
     "02 77 01 01 00 00: sent the port 0 settings, acknowledged\n"
     "02 77 01 01 00 00: settings stored\n"
     "02 77 01 01 00 00: module reset\n",
     ""},
    {"one_store_holding",
     {"set", "027701010000", "BaudRate0=115200", "--store"},
     true,
     ExitDone,
     {CmdSearch, CmdReadTemporary, CmdStoreSettings, CmdReadSettings},
     "02 77 01 01 00 00: the fields already hold these values; no block sent\n"
     "02 77 01 01 00 00: settings stored\n",
     ""},
    {"all_store_holding",
     {"set", "--all", "BaudRate0=115200", "--store"},
     true,
     ExitDone,
     {CmdSearch, CmdReadTemporary, CmdStoreSettings, CmdReadSettings},
     "02 77 01 01 00 00  10.77.1.11       unchanged\n"
     "1 module: 1 unchanged\n",
     ""},
};

class SetVerifies : public CliTest, public ::testing::WithParamInterface<SetRow> {};

TEST_P(SetVerifies, ReadsBackAndStoresAsAsked) {
    const SetRow& row = GetParam();
    module.takesBlocks = row.takesBlocks;
    EXPECT_EQ(run(row.args), row.exitCode) << errText.toStdString();
    EXPECT_EQ(commands(), row.commands);
    EXPECT_EQ(outText, QString::fromUtf8(row.out));
    EXPECT_EQ(errText, QString::fromUtf8(row.err));
}

INSTANTIATE_TEST_SUITE_P(Cli, SetVerifies, ::testing::ValuesIn(SetRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vyr::test
