// The fleet upgrade job over fake transports: a session on the search port and an upgrade endpoint
// whose four bindings are fakes, on one clock moved by hand. FakeBootLoaders (shared with the
// upgrade window's tests) play the modules.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <map>

#include "../row_name.h"
#include "client/client_error.h"
#include "client/fleet_upgrade_job.h"
#include "core/protocol/config_frame.h"
#include "core/protocol/replies.h"
#include "core/protocol/search_reply.h"
#include "core/upgrade/upgrade_key.h"
#include "fake_boot_loaders.h"
#include "net/fake_clock.h"
#include "net/fake_transport.h"
#include "net/upgrade_endpoint.h"
#include "outcome_print.h"

namespace vyr::test {
namespace {

using namespace std::chrono_literals;

class FleetUpgradeTest : public ::testing::Test {
protected:
    FleetUpgradeTest() : session(searchPort, Options(), &clock) {
        EXPECT_TRUE(session.open().isEmpty());
        endpoint.setClock(clock); // one clock for the session and the upgrade endpoint
        endpoint.setTransportFactory([](const TransportOptions&, QObject* parent) { return new FakeTransport(parent); });
    }
    static SessionOptions Options() {
        SessionOptions options;
        options.timeoutMs = 3000;
        return options;
    }

    FakeBootLoader& add(const QByteArray& mac, const QByteArray& ip, uint8_t flag17 = 0) {
        return fleet.add(mac, ip, flag17);
    }
    static FoundModule found(const FakeBootLoader& m) { return FakeBootLoaders::Found(m); }
    bool network() { return fleet.network(searchPort, endpoint, clock.nowMs()); }

    // Runs the job until it ends: the event loop, the fake network, and, when all is quiet, the
    // clocks moved on by 100 ms.
    void run(FleetUpgradeJob& job) {
        job.start();
        for (int step = 0; step < 20000 && !job.isFinished(); ++step) {
            QCoreApplication::processEvents();
            if (network())
                continue;
            clock.advanceMs(100);
        }
        ASSERT_TRUE(job.isFinished());
    }

    FleetUpgradeOptions options(int jobs = 8) const {
        FleetUpgradeOptions o;
        o.image = image;
        o.key = DefaultUpgradeKey;
        o.jobs = jobs;
        o.serverAddress = 0x0A4D0101;
        return o;
    }

    QByteArray image = [] {
        QByteArray bytes(5000, 0);
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 7 + i / 256);
        return bytes;
    }();
    FakeTransport searchPort;
    FakeClock clock;
    ModuleSession session;
    UpgradeEndpoint endpoint;
    FakeBootLoaders fleet;
    std::deque<FakeBootLoader>& loaders = fleet.modules;
    QStringList& log = fleet.log;
};

TEST_F(FleetUpgradeTest, EachModuleGetsTheImageInItsOwnFormAndIsFoundAgain) {
    add("02 00 00 00 00 01", "10.77.1.11");
    add("02 00 00 00 00 02", "10.77.1.12", 1); // plain
    add("02 00 00 00 00 03", "10.77.1.13");
    FleetUpgradeJob job(session, endpoint, {found(loaders[0]), found(loaders[1]), found(loaders[2])}, options());
    QList<std::tuple<int, bool, QString>> modes;
    QObject::connect(&job, &FleetUpgradeJob::modeDecided, [&](int index, bool plain, const QString& source) {
        modes.append({index, plain, source});
    });
    run(job);
    for (const FakeBootLoader& m : loaders)
        EXPECT_EQ(m.stored, image) << m.mac.constData();
    // The plain module got the file's bytes; the others the enciphered stream.
    EXPECT_EQ(loaders[1].received, image);
    EXPECT_NE(loaders[0].received, image);
    const QList<std::tuple<int, bool, QString>> expectedModes = {
        {0, false, QStringLiteral("upgrade flags of 10.77.1.11")},
        {1, true, QStringLiteral("upgrade flags of 10.77.1.12")},
        {2, false, QStringLiteral("upgrade flags of 10.77.1.13")},
    };
    EXPECT_EQ(modes, expectedModes);
    ASSERT_EQ(job.results().size(), 3);
    for (const UpgradeModuleResult& r : job.results()) {
        EXPECT_EQ(r.code, ResultDone) << r.reason.toStdString();
        EXPECT_EQ(r.outcome, Outcome::Upgraded);
        EXPECT_EQ(r.oldVersion, 2002);
        EXPECT_EQ(r.newVersion, 2003);
        EXPECT_EQ(r.newIp, r.module.info.ipText);
        EXPECT_EQ(r.percent, 100);
    }
    EXPECT_EQ(job.worstCode(), ResultDone);
    // Each boot loader was offered its own module's address; all three were woken before the first
    // image was stored (at once, not one after another).
    EXPECT_TRUE(log.contains("bootp 01 10.77.1.11"));
    EXPECT_TRUE(log.contains("bootp 02 10.77.1.12"));
    EXPECT_TRUE(log.contains("bootp 03 10.77.1.13"));
    EXPECT_LT(log.indexOf("wake 03"), log.indexOf("stored 01"));
    EXPECT_FALSE(endpoint.isOpen()); // the last exchange closed the bindings
}

TEST_F(FleetUpgradeTest, ModulesSharingAnAddressGoOneAtATimeEachFoundAgainFirst) {
    add("02 00 00 00 00 01", "192.168.0.7");
    add("02 00 00 00 00 02", "192.168.0.7");
    add("02 00 00 00 00 03", "10.77.1.13");
    FleetUpgradeJob job(session, endpoint, {found(loaders[0]), found(loaders[1]), found(loaders[2])}, options());
    run(job);
    EXPECT_EQ(job.worstCode(), ResultDone);
    for (const FakeBootLoader& m : loaders)
        EXPECT_EQ(m.stored, image) << m.mac.constData();
    // The second module of the address is woken only after the first was stored and found again
    // (a search after the store); the module of the other address runs beside the first.
    const int storedFirst = log.indexOf("stored 01");
    const int wakeSecond = log.indexOf("wake 02");
    ASSERT_GE(storedFirst, 0);
    EXPECT_GT(wakeSecond, storedFirst);
    EXPECT_GE(log.mid(storedFirst, wakeSecond - storedFirst).indexOf("search"), 0) << log.join(", ").toStdString();
    EXPECT_LT(log.indexOf("wake 03"), storedFirst);
}

// Jobs 1: one module at a time, in the order given.
TEST_F(FleetUpgradeTest, OneJobUpgradesOneModuleAtATime) {
    add("02 00 00 00 00 01", "10.77.1.11");
    add("02 00 00 00 00 02", "10.77.1.12");
    FleetUpgradeJob job(session, endpoint, {found(loaders[0]), found(loaders[1])}, options(1));
    run(job);
    EXPECT_EQ(job.worstCode(), ResultDone);
    EXPECT_GT(log.indexOf("wake 02"), log.indexOf("stored 01"));
}

// How each module's form is decided, and that nothing goes to a module whose form is unknown.
struct ModeCase {
    const char* name;
    bool answersSearch;
    bool forgedReply;
    bool disputedReply;
    uint8_t flag17;
    std::optional<bool> forced;
    int code;              // of the module
    bool woken;            // a wake-up with its MAC went out
    const char* reasonHas; // in the reason; empty on success
};
VYR_PRINT_ROW_BY_NAME(ModeCase)

class FleetUpgradeModes : public FleetUpgradeTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(FleetUpgradeModes, FormFromTheModulesOwnReplies) {
    const ModeCase& c = GetParam();
    add("02 00 00 00 00 01", "10.77.1.11"); // a module that answers plainly, beside the one of the row
    FakeBootLoader& m = add("02 00 00 00 00 02", "10.77.1.12", c.flag17);
    m.answersSearch = c.answersSearch;
    m.forgedReply = c.forgedReply;
    m.disputedReply = c.disputedReply;
    FleetUpgradeOptions o = options();
    o.plain = c.forced;
    FleetUpgradeJob job(session, endpoint, {found(loaders[0]), found(m)}, o);
    run(job);
    EXPECT_EQ(job.results()[0].code, ResultDone);
    EXPECT_EQ(job.results()[1].code, c.code) << job.results()[1].reason.toStdString();
    EXPECT_EQ(log.contains("wake 02"), c.woken);
    if (c.code == ResultDone) {
        EXPECT_EQ(m.stored, image);
    }
    EXPECT_TRUE(job.results()[1].reason.contains(QString::fromLatin1(c.reasonHas)))
        << job.results()[1].reason.toStdString();
    EXPECT_EQ(job.worstCode(), c.code);
}

const ModeCase ModeCases[] = {
    {"OwnReplyFlags00Enciphered", true, false, false, 0, std::nullopt, ResultDone, true, ""},
    {"OwnReplyFlag17Plain", true, false, false, 1, std::nullopt, ResultDone, true, ""},
    {"NoReplyNothingSent", false, false, false, 0, std::nullopt, ResultNoReply, false, "nothing was sent"},
    // A reply for the MAC from another address than the module's: one MAC, two addresses.
    {"OnlyAForgedReplyIsAConflict", false, true, false, 0, std::nullopt, ResultConflict, false,
     "02 00 00 00 00 02 answered from 10.77.1.12 and 10.77.1.99: another host answers for this MAC"},
    {"ForgedReplyBesideItsOwnIsAConflict", true, true, false, 0, std::nullopt, ResultConflict, false,
     "answered from 10.77.1.12 and 10.77.1.99"},
    {"DisagreeingRepliesNothingSent", true, false, true, 0, std::nullopt, ResultModuleError, false, "disagree"},
    // Forced forms ask nobody: a module that does not answer is still upgraded, a module forced
    // to the wrong form stores another image (the operator's choice).
    {"CipherForcedWithoutReply", false, false, false, 0, false, ResultNoReply, true, "did not answer a search"},
};

INSTANTIATE_TEST_SUITE_P(FleetUpgrade, FleetUpgradeModes, testing::ValuesIn(ModeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An upgrade counts only when the module answers again by MAC, from the address its boot loader was
// given, with another version; the search is repeated while it restarts, up to locateTimeoutMs.
struct VerifyCase {
    const char* name;
    bool keepsVersion;
    qint64 restartMs;
    const char* impostorIp;
    int code;
    Outcome outcome;
    std::optional<int> newVersion;
    const char* reason;
};
VYR_PRINT_ROW_BY_NAME(VerifyCase)

class FleetUpgradeVerify : public FleetUpgradeTest, public testing::WithParamInterface<VerifyCase> {};

TEST_P(FleetUpgradeVerify, FoundAgainAtItsAddressWithANewVersion) {
    const VerifyCase& c = GetParam();
    FakeBootLoader& m = add("02 00 00 00 00 01", "10.77.1.11");
    m.keepsVersion = c.keepsVersion;
    m.restartMs = c.restartMs;
    m.impostorIp = c.impostorIp;
    FleetUpgradeOptions o = options();
    o.locateTimeoutMs = 30000;
    FleetUpgradeJob job(session, endpoint, {found(m)}, o);
    run(job);
    const UpgradeModuleResult& r = job.results()[0];
    EXPECT_EQ(m.stored, image);
    EXPECT_EQ(r.code, c.code) << r.reason.toStdString();
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.newVersion, c.newVersion);
    EXPECT_EQ(r.reason, QString::fromLatin1(c.reason));
}

const VerifyCase VerifyCases[] = {
    {"NewVersionAtOnce", false, 0, "", ResultDone, Outcome::Upgraded, 2003, ""},
    {"SlowRestartIsWaitedFor", false, 20000, "", ResultDone, Outcome::Upgraded, 2003, ""},
    {"SameVersionIsNotUpgraded", true, 0, "", ResultModuleError, Outcome::NotUpgraded, 2002,
     "the image was delivered, but the module still answered with version 2002 after 30 s"},
    {"SilentLongerThanTheLimit", false, 31000, "", ResultNoReply, Outcome::Failed, std::nullopt,
     "the image was delivered, but the module did not answer a search from 10.77.1.11 within 30 s afterwards"},
    {"AnImpostorWithANewVersionIsAConflict", false, 0, "10.77.1.14", ResultConflict, Outcome::Failed, std::nullopt,
     "the image went to 10.77.1.11, but afterwards 02 00 00 00 00 01 answered from 10.77.1.11 and 10.77.1.14: "
     "another host answers for this MAC, so nothing goes to it"},
};

INSTANTIATE_TEST_SUITE_P(FleetUpgrade, FleetUpgradeVerify, testing::ValuesIn(VerifyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A MAC heard from a second address before the job: as one of a fleet the module gets nothing; named by
// its address (vyrctl's --ip and --mac) it is woken and upgraded, and the check afterwards fails it
// with the conflict.
TEST_F(FleetUpgradeTest, AModuleInConflictIsWokenOnlyWhenItsAddressWasNamed) {
    struct Row {
        const char* name;
        bool wakeDespiteConflict;
        bool woken;
        const char* reason;
    };
    const Row rows[] = {
        {"fleet", false, false,
         "02 00 00 00 00 01 answered from 10.77.1.11 and 10.77.1.14: another host answers for this MAC, so "
         "nothing goes to it; nothing was sent"},
        {"named", true, true,
         "the image went to 10.77.1.11, but afterwards 02 00 00 00 00 01 answered from 10.77.1.11 and 10.77.1.14: "
         "another host answers for this MAC, so nothing goes to it"},
    };
    for (const Row& row : rows) {
        loaders.clear();
        log.clear();
        FakeBootLoader& m = add("02 00 00 00 00 01", "10.77.1.11");
        FoundModule impostor = found(m);
        impostor.info.ipText = "10.77.1.14";
        impostor.sender = vyr::HostAddress(QStringLiteral("10.77.1.14"));
        session.knowModules({found(m), impostor}); // the conflict stays known in the session
        FleetUpgradeOptions o = options();
        o.plain = false;
        o.wakeDespiteConflict = row.wakeDespiteConflict;
        FleetUpgradeJob job(session, endpoint, {found(m)}, o);
        run(job);
        ASSERT_TRUE(job.isFinished()) << row.name;
        const UpgradeModuleResult& r = job.results()[0];
        EXPECT_EQ(r.code, ResultConflict) << row.name;
        EXPECT_EQ(r.outcome, Outcome::Failed) << row.name;
        EXPECT_EQ(r.reason, QString::fromLatin1(row.reason)) << row.name;
        EXPECT_EQ(log.contains(QStringLiteral("wake 01")), row.woken) << row.name;
        EXPECT_EQ(m.stored == image, row.woken) << row.name;
    }
}

// A boot loader that never asks ends its exchange with a time-out; the others finish.
TEST_F(FleetUpgradeTest, SilentBootLoaderTimesOutTheRestFinish) {
    add("02 00 00 00 00 01", "10.77.1.11").silentBootLoader = true;
    add("02 00 00 00 00 02", "10.77.1.12");
    FleetUpgradeJob job(session, endpoint, {found(loaders[0]), found(loaders[1])}, options());
    int finishedSignals = 0;
    QObject::connect(&job, &FleetUpgradeJob::finished, [&] { ++finishedSignals; });
    run(job);
    QCoreApplication::processEvents();
    EXPECT_EQ(finishedSignals, 1);
    EXPECT_EQ(job.results()[0].code, ResultNoReply);
    EXPECT_TRUE(job.results()[0].reason.contains(QStringLiteral("no read request")));
    EXPECT_TRUE(job.results()[0].reason.contains(QStringLiteral("boot loader until it is upgraded again")));
    // The exchange's own end and reason, without what the job adds (vyrctl's upgrade of one module shows them).
    EXPECT_EQ(job.results()[0].exchangeEnd, UpgradeEnd::TimeOut);
    EXPECT_TRUE(job.results()[0].exchangeReason.contains(QStringLiteral("no read request")));
    EXPECT_FALSE(job.results()[0].exchangeReason.contains(QStringLiteral("boot loader until")));
    EXPECT_EQ(job.results()[1].code, ResultDone);
    EXPECT_EQ(job.results()[1].exchangeEnd, UpgradeEnd::Success);
    EXPECT_EQ(loaders[1].stored, image);
    EXPECT_EQ(job.worstCode(), ResultNoReply);
}

// A form decided before the job (vyrctl's upgrade of one module asked the module while preparing) is
// taken as it is, with its source: no search for the flags, even when the module's flags say otherwise.
TEST_F(FleetUpgradeTest, AFormDecidedBeforeTheJobIsTakenWithoutASearch) {
    add("02 00 00 00 00 01", "10.77.1.11", 1); // its flags would say plain
    FleetUpgradeOptions o = options(1);
    o.form = UpgradeForm{false, QStringLiteral("upgrade flags of 10.77.1.11"), 0};
    FleetUpgradeJob job(session, endpoint, {found(loaders[0])}, o);
    QList<std::tuple<int, bool, QString>> modes;
    QObject::connect(&job, &FleetUpgradeJob::modeDecided, [&](int index, bool plain, const QString& source) {
        modes.append({index, plain, source});
    });
    run(job);
    const QList<std::tuple<int, bool, QString>> expectedModes = {
        {0, false, QStringLiteral("upgrade flags of 10.77.1.11")}};
    EXPECT_EQ(modes, expectedModes);
    // Enciphered, as given (this boot loader takes the image plain, so it stores the stream as it came).
    EXPECT_NE(loaders[0].received, image);
    EXPECT_EQ(loaders[0].received.size(), image.size());
    const int wake = log.indexOf("wake 01");
    ASSERT_GE(wake, 0);
    EXPECT_EQ(log.mid(0, wake).indexOf("search"), -1) << log.join(", ").toStdString();
    EXPECT_EQ(job.results()[0].outcome, Outcome::Upgraded);
}

// Progress: one event per percent per module, ending at 100.
TEST_F(FleetUpgradeTest, ProgressPerPercentPerModule) {
    // 250 full blocks and a final one: block n shows n / 250 x 100, so most percents come from two or
    // three blocks (block 1 shows 0, blocks 2 and 3 show 1, blocks 4 to 6 show 2 ... 250 and the
    // final block show 100). Each percent is reported once.
    image = QByteArray(250 * 512 + 10, 'v');
    add("02 00 00 00 00 01", "10.77.1.11");
    add("02 00 00 00 00 02", "10.77.1.12");
    FleetUpgradeJob job(session, endpoint, {found(loaders[0]), found(loaders[1])}, options());
    std::map<int, QList<int>> progress;
    QObject::connect(&job, &FleetUpgradeJob::moduleProgress,
                     [&](int index, int percent) { progress[index].append(percent); });
    run(job);
    QList<int> expected; // 1, 2, ... 100
    for (int percent = 1; percent <= 100; ++percent)
        expected.append(percent);
    EXPECT_EQ(progress[0], expected);
    EXPECT_EQ(progress[1], expected);
}

// A stop while the first module's image is under way (one module at a time, so the second waits).
// Graceful: the first is upgraded and found again, the second is never woken. Abort: the first is
// abandoned and stays in its boot loader (named by leftInBootLoader), the second is never woken.
TEST_F(FleetUpgradeTest, AStopWakesNoFurtherModuleAndAbortLeavesTheRunningInItsBootLoader) {
    struct Row {
        const char* name;
        StopMode mode;
        Outcome outcome0;
        int code0;
        const char* reason0;
        bool stored0;
        int left;
    };
    const Row rows[] = {
        {"graceful", StopMode::Graceful, Outcome::Upgraded, ResultDone, "", true, 0},
        {"abort", StopMode::Abort, Outcome::Cancelled, ResultModuleError,
         "stopped during the upgrade: the module stays in its boot loader until it is upgraded again", false, 1},
    };
    for (const Row& row : rows) {
        loaders.clear();
        log.clear();
        image = QByteArray(1 << 20, 'c');
        add("02 00 00 00 00 01", "10.77.1.11");
        add("02 00 00 00 00 02", "10.77.1.12");
        FleetUpgradeJob job(session, endpoint, {found(loaders[0]), found(loaders[1])}, options(1));
        int finishedSignals = 0;
        QObject::connect(&job, &FleetUpgradeJob::finished, [&] { ++finishedSignals; });
        QObject::connect(&job, &FleetUpgradeJob::moduleProgress, [&](int, int percent) {
            if (percent == 10)
                job.stop(row.mode);
        });
        run(job);
        QCoreApplication::processEvents();
        EXPECT_EQ(finishedSignals, 1) << row.name;
        const UpgradeModuleResult& first = job.results()[0];
        EXPECT_EQ(first.outcome, row.outcome0) << row.name;
        EXPECT_EQ(first.code, row.code0) << row.name;
        EXPECT_EQ(first.reason, QString::fromLatin1(row.reason0)) << row.name;
        EXPECT_EQ(loaders[0].stored == image, row.stored0) << row.name;
        const UpgradeModuleResult& second = job.results()[1];
        EXPECT_EQ(second.outcome, Outcome::Cancelled) << row.name;
        EXPECT_EQ(second.code, ResultNoReply) << row.name;
        EXPECT_EQ(second.reason, QStringLiteral("stopped before it was woken")) << row.name;
        EXPECT_FALSE(log.contains("wake 02")) << row.name;
        EXPECT_FALSE(endpoint.isOpen()) << row.name;
        const QList<FoundModule> left = job.leftInBootLoader();
        ASSERT_EQ(left.size(), row.left) << row.name;
        if (row.left == 1) {
            EXPECT_EQ(left[0].info.macText, QByteArray("02 00 00 00 00 01"));
            EXPECT_EQ(left[0].info.ipText, QByteArray("10.77.1.11"));
            EXPECT_EQ(left[0].info.name, QByteArray("M"));
        }
    }
}

} // namespace
} // namespace vyr::test
