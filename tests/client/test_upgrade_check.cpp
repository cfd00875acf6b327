// The upgrade's version rule, used by vyrctl's upgrade of one module and by the fleet upgrade: after
// the final block the module counts as upgraded only when it answers the search again by its MAC, from
// the address its boot loader was given, with another version. Each row is the search replies heard
// while the check runs (module at 10.77.1.11, version 2002 before, 30 s to come back).
#include <gtest/gtest.h>

#include "client/module_session.h"
#include "client/upgrade_check.h"
#include "core/protocol/search_reply.h"
#include "net/fake_clock.h"
#include "net/fake_transport.h"
#include "outcome_print.h"

namespace vyr::test {
namespace {

struct HeardRow {
    const char* carried; // the address the reply carries
    const char* sender;  // where it came from
    uint16_t version;
};

struct CheckRow {
    const char* name;
    QList<HeardRow> heard;
    int code;
    Outcome outcome;
    const char* reason;
    int foundVersion; // the version of the reply that decided; 0: none
};

const CheckRow CheckRows[] = {
    {"new_version_at_its_address", {{"10.77.1.11", "10.77.1.11", 2003}}, 0, Outcome::Upgraded, "", 2003},
    {"old_version_then_new",
     {{"10.77.1.11", "10.77.1.11", 2002}, {"10.77.1.11", "10.77.1.11", 2003}},
     0,
     Outcome::Upgraded,
     "",
     2003},
    {"old_version_only",
     {{"10.77.1.11", "10.77.1.11", 2002}},
     1,
     Outcome::NotUpgraded,
     "the image was delivered, but the module still answered with version 2002 after 30 s",
     2002},
    {"new_version_at_another_address",
     {{"10.77.1.14", "10.77.1.14", 2003}},
     3,
     Outcome::Failed,
     "the image was delivered, but the module did not answer a search from 10.77.1.11 within 30 s afterwards",
     0},
    {"another_host_answers_for_its_mac",
     {{"10.77.1.11", "10.77.1.11", 2002}, {"10.77.1.11", "10.77.1.14", 2003}},
     6,
     Outcome::Failed,
     "the image went to 10.77.1.11, but afterwards 02 77 01 01 00 00 answered from 10.77.1.11 and 10.77.1.14: "
     "another host answers for this MAC, so nothing goes to it",
     0},
    {"silent",
     {},
     3,
     Outcome::Failed,
     "the image was delivered, but the module did not answer a search from 10.77.1.11 within 30 s afterwards",
     0},
};

TEST(UpgradeCheck, CountsOnlyANewVersionFromTheAddressTheBootLoaderWasGiven) {
    const QByteArray mac = "02 77 01 01 00 00";
    for (const CheckRow& row : CheckRows) {
        FakeTransport transport;
        FakeClock clock;
        SessionOptions options;
        ModuleSession session(transport, options, &clock);
        ASSERT_TRUE(session.open().isEmpty());
        std::optional<UpgradeCheck> check;
        CheckUpgradedModule(session, mac, "10.77.1.11", 2002, 30000, [&](const UpgradeCheck& c) { check = c; });
        session.handleTimeouts(); // the first search goes out
        for (const HeardRow& heard : row.heard)
            transport.deliver(MakeSearchReply(heard.carried, mac, "X", heard.version),
                              vyr::HostAddress(QString::fromLatin1(heard.sender)), 1901);
        for (int step = 0; step < 100 && !check; ++step) {
            clock.advanceMs(500);
        }
        ASSERT_TRUE(check) << row.name;
        EXPECT_EQ(check->code, row.code) << row.name;
        EXPECT_EQ(check->outcome, row.outcome) << row.name;
        EXPECT_EQ(check->reason, QString::fromUtf8(row.reason)) << row.name;
        EXPECT_EQ(check->found ? check->found->info.version : 0, row.foundVersion) << row.name;
    }
}

} // namespace
} // namespace vyr::test
