/*
 * Checks the simulator's module configuration helpers. ModuleSequence numbers successive profiles
 * on from a first one. SetModuleKey accepts or refuses single key/value items. ParseModuleFile
 * reads a sectioned text where an [all] section applies to every module and each [module] section
 * continues the sequence from the given defaults. Errors come back as strings: an empty string
 * means accepted, and file errors start with the offending line number.
 */
#include "sim/sim_config.h"

#include "../row_name.h"
#include <gtest/gtest.h>

using namespace vyr::sim;

namespace {

TEST(SimConfig, SequenceNumbersAddressesMacsAndNames) {
    ModuleProfile first;
    first.ip = "10.77.1.254";
    first.mac = "02:77:00:00:00:FF";
    first.name = "M-%n";
    const auto profiles = ModuleSequence(first, 3);
    ASSERT_EQ(profiles.size(), 3u);
    EXPECT_EQ(profiles[2].ip, "10.77.2.0");
    EXPECT_EQ(profiles[2].mac, "02 77 00 00 01 01");
    EXPECT_EQ(profiles[2].name, "M-3");
}

// One SetModuleKey case: a key, its textual value, and whether it must be accepted; name labels
// the generated test.
struct KeyRow {
    const char* name;
    const char* key;
    const char* value;
    bool ok;
};
VYR_PRINT_ROW_BY_NAME(KeyRow)

class ModuleKeys : public testing::TestWithParam<KeyRow> {};

// A refused item must either start its error with the key name or say the key is unknown, so the
// failing item can be told from the message.
TEST_P(ModuleKeys, AcceptOrNameTheKey) {
    ModuleProfile profile;
    const QString error = SetModuleKey(profile, QString::fromLatin1(GetParam().key), GetParam().value);
    EXPECT_EQ(error.isEmpty(), GetParam().ok) << error.toStdString();
    if (!GetParam().ok) {
        EXPECT_TRUE(error.startsWith(QLatin1String(GetParam().key)) || error.contains(QLatin1String("unknown")));
    }
}

// Boundaries the rows pin down: an IP needs four parts and a MAC six bytes, ports 3 is accepted
// but 4 is not, upgrade-flags needs two comma-separated values, and loss 101 is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, ModuleKeys,
    testing::Values(KeyRow{"ip", "ip", "10.77.1.5", true}, KeyRow{"ip_bad", "ip", "10.77.1", false},
                    KeyRow{"mac_spaces", "mac", "02 77 00 00 00 01", true},
                    KeyRow{"mac_short", "mac", "02 77 00 00 00", false}, KeyRow{"ports_3", "ports", "3", true},
                    KeyRow{"ports_4", "ports", "4", false}, KeyRow{"flags", "upgrade-flags", "1,0", true},
                    KeyRow{"flags_one", "upgrade-flags", "1", false}, KeyRow{"loss_over", "loss", "101", false},
                    KeyRow{"silent_yes", "silent", "yes", true}, KeyRow{"unknown", "colour", "red", false}),
    [](const testing::TestParamInfo<KeyRow>& info) { return std::string(info.param.name); });

// The defaults supply the first module, and [all] sets ports for both. The second [module] gets
// the next MAC and name number even though its IP is overridden, while the first keeps the default
// IP. Text after ';' on a value line and lines starting with '#' are not read as values.
TEST(SimConfig, ModuleFileContinuesTheSequenceAndAppliesAllSection) {
    ModuleProfile defaults;
    defaults.ip = "10.77.1.11";
    defaults.mac = "02 77 01 01 00 00";
    defaults.name = "Unit-%n";
    const QByteArray text = "# two modules\n"
                            "[all]\n"
                            "ports = 3\n"
                            "[module]\n"
                            "version = 2001 ; old firmware\n"
                            "[module]\n"
                            "ip = 10.77.2.50\n"
                            "silent = 1\n";
    QString error;
    const auto profiles = ParseModuleFile(text, defaults, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0].ports, 3);
    EXPECT_EQ(profiles[0].version, 2001);
    EXPECT_EQ(profiles[0].ip, "10.77.1.11");
    EXPECT_EQ(profiles[1].ip, "10.77.2.50");
    EXPECT_EQ(profiles[1].mac, "02 77 01 01 00 01");
    EXPECT_EQ(profiles[1].name, "Unit-2");
    EXPECT_TRUE(profiles[1].faults.silent);
}

// The name is given as UTF-8 bytes but kept as the system code page's bytes, so the stored hex
// differs from the UTF-8 encoding.
TEST(SimConfig, NamesAreTakenAsUtf8AndKeptInTheSystemsCodePage) {
    ModuleProfile profile;
    ASSERT_TRUE(SetModuleKey(profile, QStringLiteral("name"), QString::fromUtf8("泵-1").toUtf8()).isEmpty());
    EXPECT_EQ(profile.name.toHex(' '), "b1 c3 2d 31");
}

TEST(SimConfig, ModuleFileErrorsNameTheLine) {
    QString error;
    EXPECT_TRUE(ParseModuleFile("[module]\nports = 5\n", ModuleProfile(), &error).empty());
    EXPECT_TRUE(error.startsWith(QLatin1String("line 2: ports"))) << error.toStdString();
    EXPECT_TRUE(ParseModuleFile("ports = 3\n", ModuleProfile(), &error).empty());
    EXPECT_TRUE(error.startsWith(QLatin1String("line 1:"))) << error.toStdString();
}

} // namespace
