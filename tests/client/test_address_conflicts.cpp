// One MAC, one address: a MAC heard from a second address is a conflict and gets no command; nothing
// counts as changed before it is read back.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "client/address_book.h"
#include "client/change_planner.h"
#include "client/client_error.h"
#include "client/fleet_job.h"
#include "client/module_session.h"
#include "client/module_tasks.h"
#include "core/protocol/commands.h"
#include "core/protocol/search_reply.h"
#include "fake_fleet.h"
#include "net/fake_clock.h"
#include "outcome_print.h"

namespace vyr::test {
namespace {

quint32 Lab(int host) {
    return 0x0A4D0100u + static_cast<quint32>(host); // 10.77.1.host
}

// Each row replays its steps on a fresh AddressBook. The test then checks the conflict text, the
// conflict flag, and that the conflict was reported exactly once.
TEST(AddressBook, OneMacOneAddress) {
    // A step: a reply carrying 10.77.1.<carried> from 10.77.1.<sender> (0: not IPv4), or with
    // move set, the client moving the module to 10.77.1.<carried> (0: anywhere).
    struct Step {
        int carried;
        int sender;
        bool move = false;
    };
    struct Row {
        const char* name;
        QList<Step> steps;
        const char* conflict; // the conflict text; empty: none
    };
    const QByteArray mac = "02 77 01 01 00 00";
    // The rows show what the book counts. The sender's address decides, so another carried address
    // from the same sender is no conflict. A move makes the next new address expected: a late
    // reply from the old address is ignored, and the moved-to address is named in a later conflict
    // even before it was heard. A move to 0 accepts the first address heard after it, and a
    // conflict stays in place through a move.
    const Row rows[] = {
        {"the same address twice", {{11, 11}, {11, 11}}, ""},
        {"a second sender", {{11, 11}, {14, 14}}, "answered from 10.77.1.11 and 10.77.1.14"},
        {"a claim of another address from the same sender", {{11, 11}, {14, 11}}, ""},
        {"a claim of the same address from a second sender",
         {{11, 11}, {11, 14}},
         "answered from 10.77.1.11 and 10.77.1.14"},
        {"three addresses", {{11, 11}, {14, 14}, {15, 15}}, "answered from 10.77.1.11, 10.77.1.14 and 10.77.1.15"},
        {"a sender that is no IPv4 address: the claim counts",
         {{11, 0}, {11, 11}, {12, 0}},
         "answered from 10.77.1.11 and 10.77.1.12"},
        {"reset to a new static address, a late reply from the old one",
         {{11, 11}, {50, 0, true}, {11, 11}, {50, 50}},
         ""},
        {"reset to a new static address, then a third address",
         {{11, 11}, {50, 0, true}, {60, 60}},
         "answered from 10.77.1.50 and 10.77.1.60"},
        {"reset to an address given by a server", {{11, 11}, {0, 0, true}, {11, 11}, {77, 77}, {77, 77}}, ""},
        {"reset to an address given by a server, then a second one",
         {{11, 11}, {0, 0, true}, {77, 77}, {78, 78}},
         "answered from 10.77.1.77 and 10.77.1.78"},
        {"a conflict outlives a move",
         {{11, 11}, {14, 14}, {50, 0, true}, {50, 50}},
         "answered from 10.77.1.11, 10.77.1.14 and 10.77.1.50"},
    };
    for (const Row& row : rows) {
        AddressBook book;
        int newConflicts = 0;
        for (const Step& step : row.steps) {
            // With move set, carried 0 passes address 0, meaning any address, as when a server
            // hands one out.
            if (step.move)
                book.expectMove(mac, step.carried ? Lab(step.carried) : 0);
            else
                newConflicts += book.observe(mac, Lab(step.carried), step.sender ? Lab(step.sender) : 0);
        }
        EXPECT_EQ(book.conflictText(mac), QString::fromLatin1(row.conflict)) << row.name;
        // Testing the first character: any non-empty conflict text means the MAC is in conflict.
        EXPECT_EQ(book.inConflict(mac), *row.conflict != 0) << row.name;
        // observe() returns the conflicts it newly raised. A third address or a move that extends
        // an existing conflict must add nothing, so the sum stays 1.
        EXPECT_EQ(newConflicts, *row.conflict != 0 ? 1 : 0) << row.name; // reported once
        EXPECT_FALSE(book.inConflict("02 77 01 01 00 01")) << row.name;  // other MACs are untouched
    }
}

const QByteArray MacX = "02 77 01 01 00 00";
const vyr::HostAddress AtX(QStringLiteral("10.77.1.11"));
const vyr::HostAddress AtImpostor(QStringLiteral("10.77.1.14"));

class ConflictTest : public ::testing::Test {
protected:
    // The session runs on the fake clock, so a search window ends only when the test advances it.
    // open() returns an empty text on success.
    ConflictTest() : session(transport, Options(), &clock), fleet(transport) { EXPECT_TRUE(session.open().isEmpty()); }
    static SessionOptions Options() {
        SessionOptions options;
        options.credentials = {"admin", "qovex"};
        options.timeoutMs = 3000;
        return options;
    }
    // A search answered by the fake fleet and by an impostor answering for X's MAC from its own address.
    QList<FoundModule> searchWithImpostor() {
        std::optional<QList<FoundModule>> found;
        session.search(1000, {}, [&](const QList<FoundModule>& modules) { found = modules; });
        fleet.answer();
        transport.deliver(MakeSearchReply("10.77.1.14", MacX, "X", 2002), AtImpostor);
        clock.advanceMs(1000);
        EXPECT_TRUE(found);
        return found.value_or(QList<FoundModule>{});
    }
    QList<ModuleResult> run(const QList<FoundModule>& modules, const TaskFactory& factory) {
        // Up to 8 modules run in parallel. The loop pumps events and answers until the job ends,
        // with a 10000-step limit instead of a clock.
        FleetJob job(session, modules, factory, 8);
        job.start();
        for (int step = 0; step < 10000 && !job.isFinished(); ++step) {
            QCoreApplication::processEvents();
            fleet.answer();
        }
        EXPECT_TRUE(job.isFinished());
        return job.results();
    }

    FakeTransport transport;
    FakeClock clock;
    ModuleSession session;
    FakeFleet fleet;
};

TEST_F(ConflictTest, ARequestForAMacHeardFromTwoAddressesIsRefusedAndNothingIsSent) {
    fleet.add(MacX, "10.77.1.11");
    const QList<FoundModule> found = searchWithImpostor();
    // Two replies for one MAC still give a single found module.
    ASSERT_EQ(found.size(), 1);
    // Drops the search frame, so the final check sees only what the request sent.
    transport.takeSent();
    std::optional<RequestOutcome> outcome;
    session.request(found[0], CmdReadTemporary, {}, true, [&](const RequestOutcome& r) { outcome = r; });
    // The outcome is already set when request() returns: the request was refused before anything
    // went out.
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->code, 6);
    EXPECT_EQ(outcome->message, QStringLiteral("read running settings: 02 77 01 01 00 00 answered from 10.77.1.11 "
                                               "and 10.77.1.14: another host answers for this MAC, so nothing goes "
                                               "to it"));
    EXPECT_TRUE(transport.takeSent().isEmpty());
}

TEST_F(ConflictTest, AReplyFromANewAddressDuringAJobEndsTheWorkForThatMac) {
    fleet.add(MacX, "10.77.1.11");
    // The FoundModule is built from a search reply of the module's own address, so no search runs.
    const FoundModule x{ParseSearchReply(MakeSearchReply("10.77.1.11", MacX, "X", 2002)), AtX};
    session.knowModules({x}); // as a fleet job does with the modules it is given
    std::optional<RequestOutcome> read;
    session.request(x, CmdReadTemporary, {}, true, [&](const RequestOutcome& r) { read = r; });
    std::optional<std::optional<FoundModule>> located;
    session.locate(MacX, 5000, [&](const std::optional<FoundModule>& m) { located = m; });
    session.handleTimeouts(); // the locate's search goes out
    // Discards the read request and the locate's search, so the final check sees only later
    // frames.
    transport.takeSent();
    QStringList conflicts;
    QObject::connect(&session, &ModuleSession::conflictFound,
                     [&](const QByteArray& mac, const QString&) { conflicts << QString::fromLatin1(mac); });
    // The impostor's reply arrives while the read waits for an answer and the locate waits for a
    // reply. The read must end with the conflict code, the locate must report no module, and
    // conflictFound must fire once, for MacX.
    transport.deliver(MakeSearchReply("10.77.1.14", MacX, "X", 2002), AtImpostor);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->code, 6);
    ASSERT_TRUE(located);
    EXPECT_FALSE(*located);
    EXPECT_EQ(conflicts, QStringList{QString::fromLatin1(MacX)});
    // Late answers from the module change nothing, and nothing more is sent to it.
    fleet.answer();
    EXPECT_TRUE(transport.takeSent().isEmpty());
}

TEST_F(ConflictTest, ApplyGivesNothingToAConflictingModuleAndFinishesTheOthers) {
    fleet.add(MacX, "10.77.1.11");
    fleet.add("02 77 01 02 00 00", "10.77.1.12");
    const QList<FoundModule> found = searchWithImpostor();
    ASSERT_EQ(found.size(), 2);
    // Drops the "search" entry so the log holds only configuration commands.
    fleet.log.clear();
    ApplyOptions options;
    options.store = true;
    options.reset = true;
    const QList<ModuleResult> results = run(found, [&](const FoundModule&) {
        return std::make_unique<ApplyTask>(ParseFieldAssignments({QStringLiteral("GatewayIP=10.77.1.1")}), options);
    });
    ASSERT_EQ(results.size(), 2);
    // Results keep the order of the found list, so the conflicting module is first.
    EXPECT_EQ(results[0].module.info.macText, MacX);
    EXPECT_EQ(results[0].code, 6);
    EXPECT_EQ(results[0].outcome, Outcome::Failed);
    EXPECT_EQ(results[0].reason, QStringLiteral("read running settings: 02 77 01 01 00 00 answered from 10.77.1.11 "
                                                "and 10.77.1.14: another host answers for this MAC, so nothing "
                                                "goes to it"));
    EXPECT_EQ(results[1].code, ResultDone);
    EXPECT_EQ(results[1].outcome, Outcome::Changed);
    // Read running, set base, store, reset, stored settings read back: all for the other module.
    EXPECT_EQ(fleet.log, (QList<QByteArray>{"10 02 77 01 02 00 00", "5 02 77 01 02 00 00", "4 02 77 01 02 00 00",
                                            "2 02 77 01 02 00 00", "3 02 77 01 02 00 00"}));
}

// After a set alone, the running settings are read back: a module that acknowledges a block but
// keeps its settings is failed, never changed. After a store the stored settings are read back.
TEST_F(ConflictTest, ASetCountsOnlyWhenTheReadBackHoldsTheValues) {
    struct Row {
        const char* name;
        bool takesBlocks;
        bool store;
        int code;
        Outcome outcome;
        const char* reason;
        QList<QByteArray> log;
    };
    // Command numbers as in the earlier test's log: 10 reads running and 3 reads stored. 6 is the
    // port-0 set carrying BaudRate0, and 4 is the store. Without a store the running settings are
    // read back. With a store and no reset, the stored settings are read back instead. Factory
    // BaudRate0 is 115200, which the reasons quote.
    const Row rows[] = {
        {"set taken",
         true,
         false,
         ResultDone,
         Outcome::Changed,
         "",
         {"10 02 77 01 01 00 00", "6 02 77 01 01 00 00", "10 02 77 01 01 00 00"}},
        {"set acknowledged but not taken",
         false,
         false,
         ResultModuleError,
         Outcome::Failed,
         "verify: the running BaudRate0 is 115200, expected 9600",
         {"10 02 77 01 01 00 00", "6 02 77 01 01 00 00", "10 02 77 01 01 00 00"}},
        {"set and store acknowledged but not taken",
         false,
         true,
         ResultModuleError,
         Outcome::Failed,
         "verify: the stored BaudRate0 is 115200, expected 9600",
         {"10 02 77 01 01 00 00", "6 02 77 01 01 00 00", "4 02 77 01 01 00 00", "3 02 77 01 01 00 00"}},
    };
    for (const Row& row : rows) {
        // Each row starts from a single factory-set module and an empty log.
        fleet.modules.clear();
        fleet.log.clear();
        fleet.add(MacX, "10.77.1.11").takesBlocks = row.takesBlocks;
        const FoundModule x{ParseSearchReply(MakeSearchReply("10.77.1.11", MacX, "X", 2002)), AtX};
        ApplyOptions options;
        options.store = row.store;
        const QList<ModuleResult> results = run({x}, [&](const FoundModule&) {
            return std::make_unique<ApplyTask>(ParseFieldAssignments({QStringLiteral("BaudRate0=9600")}), options);
        });
        ASSERT_EQ(results.size(), 1) << row.name;
        EXPECT_EQ(results[0].code, row.code) << row.name;
        EXPECT_EQ(results[0].outcome, row.outcome) << row.name;
        EXPECT_EQ(results[0].reason, QString::fromLatin1(row.reason)) << row.name;
        EXPECT_EQ(fleet.log, row.log) << row.name;
    }
}

} // namespace
} // namespace vyr::test
