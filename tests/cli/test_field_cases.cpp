// vyrctl set checks with the client's field table: the shared table of typed values
// (tests/field_cases.h, also run through the window) comes out the same here. A refused value ends
// with exit 2, the reason and nothing sent; an accepted one is stored in the module as the row says.
#include "../field_cases.h"
#include "cli_fixture.h"

#include "cli/exit_codes.h"
#include "client/field_table.h"
#include "client/module_settings.h"

namespace vyr::test {
namespace {

class SharedFieldCases : public CliTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(SharedFieldCases, SetAcceptsOrRefusesAsTheWindowDoes) {
    const FieldCase& row = GetParam();
    const QString assignment = QString::fromUtf8(row.field) + QLatin1Char('=') + QString::fromUtf8(row.typed);
    const int code = run({QStringLiteral("set"), mac, assignment});
    if (!row.sent) {
        EXPECT_EQ(code, ExitUsage) << errText.toStdString();
        EXPECT_TRUE(errText.contains(QString::fromUtf8(row.refusal))) << errText.toStdString();
        EXPECT_TRUE(module.received.isEmpty());
        return;
    }
    ASSERT_EQ(code, ExitDone) << errText.toStdString();
    const ModuleSettings running = *SettingsFromReply(MakeSettingsReply(module.running, module.deviceType));
    EXPECT_EQ(FieldValueText(running, *FindField(QString::fromUtf8(row.field))).toStdString(), std::string(row.sent));
}

INSTANTIATE_TEST_SUITE_P(Set, SharedFieldCases, ::testing::ValuesIn(FieldCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vyr::test
