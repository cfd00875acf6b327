// Fleet jobs over a fake fleet: lanes per address, idempotent apply, --check, failures per module;
// target conditions and targets files as tables.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "client/change_planner.h"
#include "client/client_error.h"
#include "client/fleet_job.h"
#include "client/fleet_profile.h"
#include "client/module_tasks.h"
#include "client/target_match.h"
#include "core/protocol/commands.h"
#include "core/protocol/search_reply.h"
#include "fake_fleet.h"
#include "outcome_print.h"

namespace vyr::test {
namespace {

// Builds the FoundModule the fake fleet's own search reply would give (name "M", version 2002,
// from its IP), without running a search.
FoundModule Found(const FakeFleet::Module& m) {
    return {ParseSearchReply(MakeSearchReply(m.ip, m.mac, "M", 2002)), vyr::HostAddress(QString::fromLatin1(m.ip))};
}

QList<FieldChange> Changes(const QStringList& assignments) {
    return ParseFieldAssignments(assignments);
}

class FleetTest : public ::testing::Test {
protected:
    // No clock here: run() bounds the job by steps, and the session uses no fake clock.
    FleetTest() : session(transport, Options()), fleet(transport) { EXPECT_TRUE(session.open().isEmpty()); }
    static SessionOptions Options() {
        SessionOptions options;
        options.credentials = {"admin", "qovex"};
        options.timeoutMs = 3000;
        return options;
    }
    // Runs the job, answering as the modules do, until it ends (a step limit instead of a clock).
    // beforeAnswer sees the job each time before the modules answer what was sent.
    QList<ModuleResult> run(const QList<FoundModule>& modules, const TaskFactory& factory, int jobs = 8,
                            const std::function<void(FleetJob&)>& beforeAnswer = {}) {
        // jobs is the number of modules allowed under way at once.
        FleetJob job(session, modules, factory, jobs);
        int finishedSignals = 0;
        // finished must fire exactly once. moduleFinished records, by the last MAC byte, the order
        // in which results arrived.
        QObject::connect(&job, &FleetJob::finished, [&] { ++finishedSignals; });
        QObject::connect(&job, &FleetJob::moduleFinished,
                         [&](const ModuleResult& result) { finishedOrder << result.module.info.macText.right(2); });
        job.start();
        for (int step = 0; step < 10000 && !job.isFinished(); ++step) {
            QCoreApplication::processEvents();
            if (beforeAnswer)
                beforeAnswer(job);
            fleet.answer();
        }
        // Lets events still pending after the last step run before the signals are counted.
        QCoreApplication::processEvents();
        EXPECT_TRUE(job.isFinished());
        EXPECT_EQ(finishedSignals, 1);
        return job.results();
    }

    FakeTransport transport;
    ModuleSession session;
    FakeFleet fleet;
    QList<QByteArray> finishedOrder; // the last MAC byte of each module as its result came
};

TEST_F(FleetTest, ModulesSharingAnIpGoOneAtATimeEachVerifiedBeforeTheNext) {
    fleet.add("02 00 00 00 00 01", "192.168.0.7");
    fleet.add("02 00 00 00 00 02", "192.168.0.7");
    const QList<FoundModule> modules{Found(fleet.modules[0]), Found(fleet.modules[1])};
    ApplyOptions options;
    options.store = true;
    options.reset = true;
    const QList<ModuleResult> results = run(modules, [&](const FoundModule& module) {
        // Each module gets its own new static IP, chosen by its last MAC byte.
        const QString ip =
            module.info.macText.endsWith("01") ? QStringLiteral("10.77.1.101") : QStringLiteral("10.77.1.102");
        return std::make_unique<ApplyTask>(Changes({QStringLiteral("StaticIP=") + ip}), options);
    });
    // Read running, set base, store, reset, stored settings read back at the new static address
    // (no search: only the module asked answers): all of the first module before anything of the second.
    const QList<QByteArray> expected{"10 02 00 00 00 00 01", "5 02 00 00 00 00 01", "4 02 00 00 00 00 01",
                                     "2 02 00 00 00 00 01",  "3 02 00 00 00 00 01", "10 02 00 00 00 00 02",
                                     "5 02 00 00 00 00 02",  "4 02 00 00 00 00 02", "2 02 00 00 00 00 02",
                                     "3 02 00 00 00 00 02"};
    EXPECT_EQ(fleet.log, expected);
    ASSERT_EQ(results.size(), 2);
    // newIp reports where each module lives after its reset.
    EXPECT_EQ(results[0].newIp, QByteArray("10.77.1.101"));
    EXPECT_EQ(results[1].newIp, QByteArray("10.77.1.102"));
    EXPECT_EQ(results[1].outcome, Outcome::Changed);
    EXPECT_EQ(results[1].code, ResultDone);
}

TEST_F(FleetTest, AModuleThatMatchesGetsNoBlockAndCheckSendsNothingThatChanges) {
    fleet.add("02 00 00 00 00 01", "10.77.1.11");
    const QList<FoundModule> modules{Found(fleet.modules[0])};
    struct Row {
        const char* name;
        QStringList assignments;
        bool check;
        QList<QByteArray> log;
        Outcome outcome;
    };
    // Factory BaudRate0 is 115200. Asking for that sends only the read and reports Unchanged; a
    // check of 9600 also only reads, then reports WouldChange.
    const Row rows[] = {
        {"already matching", {QStringLiteral("BaudRate0=115200")}, false, {"10 02 00 00 00 00 01"}, Outcome::Unchanged},
        {"check of a change", {QStringLiteral("BaudRate0=9600")}, true, {"10 02 00 00 00 00 01"}, Outcome::WouldChange},
    };
    for (const Row& row : rows) {
        fleet.log.clear();
        ApplyOptions options;
        options.check = row.check;
        const QList<ModuleResult> results = run(modules, [&](const FoundModule&) {
            return std::make_unique<ApplyTask>(Changes(row.assignments), options);
        });
        EXPECT_EQ(fleet.log, row.log) << row.name;
        EXPECT_EQ(results[0].outcome, row.outcome) << row.name;
    }
    EXPECT_EQ(fleet.modules[0].running, fleet.modules[0].stored); // nothing was changed
}

TEST_F(FleetTest, AModuleWithOtherCredentialsIsReportedAndTheRestFinish) {
    fleet.add("02 00 00 00 00 01", "10.77.1.11");
    // The fake refuses this module's first read with wrong credentials. The job records that for
    // it and still finishes 01 and 03.
    fleet.add("02 00 00 00 00 02", "10.77.1.12").password = "other";
    fleet.add("02 00 00 00 00 03", "10.77.1.13");
    QList<FoundModule> modules;
    for (const auto& m : fleet.modules)
        modules << Found(m);
    ApplyOptions options;
    options.store = true;
    const QList<ModuleResult> results = run(
        modules, [&](const FoundModule&) { return std::make_unique<ApplyTask>(Changes({"ModName=Pump"}), options); });
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(results[0].code, ResultDone);
    EXPECT_EQ(results[1].code, ResultCredentials);
    EXPECT_EQ(results[1].reason,
              QStringLiteral("read running settings: 02 00 00 00 00 02 refused the user name or password"));
    EXPECT_EQ(results[2].code, ResultDone);
    EXPECT_EQ(results[2].outcome, Outcome::Changed);
}

// A stop as soon as the first frames are out, while modules 01 and 02 are under way and 03 waits for
// the address it shares with 01. Graceful: 01 and 02 finish (set, store, read back), 03 never starts.
// Abort: the requests under way end at once, so 01 and 02 got only their first read.
TEST_F(FleetTest, AStopStartsNothingNewAndAbortEndsTheModulesUnderWay) {
    struct Row {
        const char* name;
        StopMode mode;
        QList<QByteArray> log;
        Outcome outcome01;
        int code01;
        const char* reason01;
    };
    // Graceful lets both under-way modules finish read, set port 0, store and read stored,
    // interleaved since they run in parallel. Abort ends both after their first read, with the
    // no-reply code.
    const Row rows[] = {
        {"graceful",
         StopMode::Graceful,
         {"10 02 00 00 00 00 01", "10 02 00 00 00 00 02", "6 02 00 00 00 00 01", "6 02 00 00 00 00 02",
          "4 02 00 00 00 00 01", "4 02 00 00 00 00 02", "3 02 00 00 00 00 01", "3 02 00 00 00 00 02"},
         Outcome::Changed,
         ResultDone,
         ""},
        {"abort",
         StopMode::Abort,
         {"10 02 00 00 00 00 01", "10 02 00 00 00 00 02"},
         Outcome::Cancelled,
         ResultNoReply,
         "read running settings: stopped"},
    };
    for (const Row& row : rows) {
        fleet.modules.clear();
        fleet.log.clear();
        finishedOrder.clear();
        fleet.add("02 00 00 00 00 01", "10.77.1.11");
        fleet.add("02 00 00 00 00 02", "10.77.1.12");
        fleet.add("02 00 00 00 00 03", "10.77.1.11");
        QList<FoundModule> modules;
        for (const auto& m : fleet.modules)
            modules << Found(m);
        ApplyOptions options;
        options.store = true;
        bool stopped = false;
        const QList<ModuleResult> results = run(
            modules,
            [&](const FoundModule&) { return std::make_unique<ApplyTask>(Changes({"BaudRate0=9600"}), options); }, 8,
            [&](FleetJob& job) {
                // beforeAnswer runs before fleet.answer() takes the sent list. The first non-empty
                // list therefore holds only the two first reads, and the stop comes exactly then.
                if (!stopped && !transport.sent.isEmpty()) {
                    job.stop(row.mode);
                    job.stop(row.mode); // a second stop of the same kind changes nothing
                    stopped = true;
                }
            });
        ASSERT_TRUE(stopped) << row.name;
        EXPECT_EQ(fleet.log, row.log) << row.name;
        ASSERT_EQ(results.size(), 3) << row.name;
        for (int i : {0, 1}) {
            EXPECT_EQ(results[i].outcome, row.outcome01) << row.name;
            EXPECT_EQ(results[i].code, row.code01) << row.name;
            EXPECT_EQ(results[i].reason, QString::fromLatin1(row.reason01)) << row.name;
        }
        EXPECT_EQ(results[2].outcome, Outcome::Cancelled) << row.name;
        EXPECT_EQ(results[2].code, ResultNoReply) << row.name;
        EXPECT_EQ(results[2].reason, QStringLiteral("stopped before it started")) << row.name;
        // A module that never started reports the address it was found at.
        EXPECT_EQ(results[2].newIp, QByteArray("10.77.1.11")) << row.name;
        // Every module has its result signalled once; the one that never started first.
        EXPECT_EQ(finishedOrder.size(), 3) << row.name;
        // The unstarted module's result comes first, before the under-way modules finish.
        EXPECT_EQ(finishedOrder.first(), QByteArray("03")) << row.name;
        // Module 03 was never touched, whatever the stop mode.
        EXPECT_EQ(fleet.modules[2].running, fleet.modules[2].stored) << row.name;
    }
}

TEST(TargetMatch, ConditionsOnTheSearchReply) {
    const FoundModule module{ParseSearchReply(MakeSearchReply("10.77.1.20", "02 00 00 00 00 01", "Pump-7", 2002)), {}};
    struct Row {
        const char* condition;
        bool matches;
    };
    // Name patterns are case-sensitive globs, and "?" takes one character. An ip condition takes a
    // prefix or a single address, and /0 matches any. ports is not in a search reply, so it
    // matches here and is judged after a read.
    const Row rows[] = {{"name=Pump-*", true},
                        {"name=pump-*", false},
                        {"name=Pump-?", true},
                        {"version>=2002", true},
                        {"version>2002", false},
                        {"version!=2001", true},
                        {"ip=10.77.1.0/24", true},
                        {"ip=10.77.2.0/24", false},
                        {"ip=10.77.1.20", true},
                        {"ip=0.0.0.0/0", true},
                        {"ports=3", true /* read later */}};
    for (const Row& row : rows)
        EXPECT_EQ(MatchesSearchReply({ParseMatchCondition(QString::fromLatin1(row.condition))}, module), row.matches)
            << row.condition;
    // Each of these conditions must throw ClientError, whether for an unknown operator or key, a
    // non-number version, a too-long prefix or a port count it rejects.
    for (const char* bad : {"name~x", "version>=abc", "ip=10.77.1.0/33", "ports=4", "colour=red", "name>x"})
        EXPECT_THROW(ParseMatchCondition(QString::fromLatin1(bad)), ClientError) << bad;
}

TEST(TargetRows, AMacColumnAndFieldColumns) {
    // The header maps Port1.BaudRate to BaudRate1. The reader handles a quoted cell holding a
    // comma, skips lines starting with "#", and accepts CRLF. Both MAC spellings come out in the
    // spaced form.
    const TargetRows rows = ReadTargetRows("MAC,StaticIP,ModName,Port1.BaudRate\n"
                                           "02:00:00:00:00:01,10.77.1.101,\"Line, 1\",9600\n"
                                           "# a comment\n"
                                           "020000000002,10.77.1.102,,\r\n",
                                           QStringLiteral("fleet.csv"));
    ASSERT_EQ(rows.macs, (QList<QByteArray>{"02 00 00 00 00 01", "02 00 00 00 00 02"}));
    const QList<FieldChange> first = rows.changes.value("02 00 00 00 00 01");
    ASSERT_EQ(first.size(), 3);
    EXPECT_EQ(first[1].value, QStringLiteral("Line, 1"));
    EXPECT_EQ(first[2].field.cliName(), QStringLiteral("BaudRate1"));
    EXPECT_EQ(rows.changes.value("02 00 00 00 00 02").size(), 1); // empty cells leave the profile's value
    struct Bad {
        const char* text;
        const char* error;
    };
    const Bad bad[] = {
        {"StaticIP\n10.0.0.1\n", "fleet.csv, line 1: the header has no MAC column"},
        {"MAC,Colour\n", "fleet.csv, line 1: column 'Colour' is no settings field"},
        {"MAC,StaticIP\n0200,10.0.0.1\n", "fleet.csv, line 2: '0200' is not a MAC address"},
        {"MAC,StaticIP\n020000000001,10.0.0.300\n", "fleet.csv, line 2: StaticIP: '10.0.0.300'"},
        {"MAC\n020000000001\n02:00:00:00:00:01\n", "fleet.csv, line 3: MAC 02 00 00 00 00 01 is listed twice"},
        {"", "fleet.csv is empty"}};
    for (const Bad& row : bad) {
        try {
            ReadTargetRows(row.text, QStringLiteral("fleet.csv"));
            ADD_FAILURE() << row.text;
        } catch (const ClientError& error) {
            // Only the start of the message is compared, so the reader may add more after it.
            EXPECT_TRUE(QString::fromStdString(error.what()).startsWith(QString::fromLatin1(row.error)))
                << error.what();
        }
    }
}

} // namespace
} // namespace vyr::test
