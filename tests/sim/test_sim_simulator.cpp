/*
 * Drives the simulator through a fake transport: each test builds module profiles, starts the
 * simulator with a factory that hands it a FakeTransport, delivers one datagram as if from the PC,
 * then inspects what the simulator sent. ModuleSequence steps the MAC's last byte per module from
 * a first profile, so module i answers to MAC ending in i. Faults on a profile change how many
 * replies leave and when. Options switch replies to unicast, record received frames to a capture
 * file, or keep one state file per module. Undelayed replies are taken right after delivery;
 * delayed ones leave only once the event loop runs.
 */
#include "sim/simulator.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/protocol/config_frame.h"
#include "core/protocol/search_reply.h"
#include "event_loop.h"
#include "net/fake_transport.h"
#include "sim/sim_config.h"

using vyr::FakeTransport;
using vyr::sim::ModuleProfile;
using vyr::sim::Simulator;

namespace {

// Every test datagram appears to come from this address; the unicast test expects replies to
// return to it.
const vyr::HostAddress Pc(QStringLiteral("10.77.1.1"));

// The transport pointer is set only when start() calls the factory, so send() works only after
// construction; an empty string from start() is taken as success.
struct Fixture {
    explicit Fixture(const std::vector<ModuleProfile>& profiles, vyr::sim::SimOptions options = {})
        : simulator(options, profiles) {
        // Port and options are ignored; the factory keeps the transport it creates with the given
        // parent so tests can deliver into it and take what was sent.
        simulator.setTransportFactory([this](quint16, const vyr::TransportOptions&, QObject* parent) {
            transport = new FakeTransport(parent);
            return transport;
        });
        EXPECT_EQ(simulator.start(), QString());
    }
    // Delivers on the search port 1901 and returns what was sent since the last take, so only
    // replies sent during the delivery appear.
    QList<vyr::SentDatagram> send(const QByteArray& datagram) {
        transport->deliver(datagram, Pc, 1901);
        return transport->takeSent();
    }
    Simulator simulator;
    FakeTransport* transport = nullptr;
};

// With count 4 the modules answer to MACs ending in 00, 01, 02 and 03, and tests index modules()
// the same way.
std::vector<ModuleProfile> Modules(int count) {
    ModuleProfile first;
    first.ip = "10.77.1.11";
    first.mac = "02 77 01 01 00 00";
    return vyr::sim::ModuleSequence(first, count);
}

// The tests expect a module to answer this frame with a settings reply built from its stored
// settings.
QByteArray Read(const QByteArray& mac) {
    return vyr::ConfigFrame(3, mac, "admin", "qovex");
}

// Four modules with the third silent give three 36-byte broadcasts. The last of them comes from
// the fourth module, whose MAC sits at reply bytes 9..14 and ends in 03.
TEST(Simulator, EveryModuleAnswersTheSearchByBroadcastToTheSearchPort) {
    auto profiles = Modules(4);
    profiles[2].faults.silent = true;
    Fixture f(profiles);
    const auto sent = f.send(vyr::SearchFrame());
    ASSERT_EQ(sent.size(), 3);
    for (const auto& d : sent) {
        EXPECT_TRUE(d.broadcast);
        EXPECT_EQ(d.port, 1901);
        EXPECT_EQ(d.bytes.size(), 36);
    }
    EXPECT_EQ(sent[2].bytes.mid(9, 6).toHex(' '), "02 77 01 01 00 03") << "the silent third module is skipped";
}

TEST(Simulator, OnlyTheNamedModuleAnswersAFrame) {
    Fixture f(Modules(3));
    const auto sent = f.send(Read("02 77 01 01 00 01"));
    ASSERT_EQ(sent.size(), 1);
    // The reply must come from module 1's stored settings, not its running ones.
    EXPECT_EQ(sent[0].bytes, vyr::MakeSettingsReply(f.simulator.modules()[1]->stored(), 400));
}

TEST(Simulator, ModulesSharingAMacBothAnswer) {
    auto profiles = Modules(2);
    profiles[1].mac = profiles[0].mac;
    Fixture f(profiles);
    // Matching by MAC does not stop at the first module, so both duplicates reply.
    EXPECT_EQ(f.send(Read(profiles[0].mac)).size(), 2);
}

// The first module sends its reply plus two duplicates (sent[0..2]), the second loses all of its
// replies, and the third sends one, for four in all.
TEST(Simulator, FaultsShapeTheReplies) {
    auto profiles = Modules(3);
    profiles[0].faults.duplicates = 2;
    profiles[1].faults.lossPercent = 100;
    Fixture f(profiles);
    const auto sent = f.send(vyr::SearchFrame());
    ASSERT_EQ(sent.size(), 4);
    EXPECT_EQ(sent[0].bytes, sent[2].bytes) << "three copies of the first module's reply";
    EXPECT_EQ(sent[3].bytes, f.simulator.modules()[2]->searchReply());
}

// With a 1 ms delay plus up to 20 ms jitter nothing is sent during delivery; SpinUntil runs the
// loop collecting replies until three arrive, and the final check confirms there are no extras.
TEST(Simulator, DelayedRepliesLeaveLaterAllTogether) {
    TestApp();
    auto profiles = Modules(3);
    for (auto& profile : profiles) {
        profile.faults.delayMs = 1;
        profile.faults.jitterMs = 20;
    }
    Fixture f(profiles);
    EXPECT_TRUE(f.send(vyr::SearchFrame()).isEmpty()) << "nothing leaves before the event loop runs";
    QList<vyr::SentDatagram> sent;
    EXPECT_TRUE(SpinUntil([&] {
        sent += f.transport->takeSent();
        return sent.size() >= 3;
    }));
    EXPECT_EQ(sent.size(), 3);
}

TEST(Simulator, UnicastRepliesGoBackToTheSender) {
    vyr::sim::SimOptions options;
    options.unicast = true;
    Fixture f(Modules(1), options);
    // The sender's port is 40000 rather than the search port, and the unicast reply must go back
    // to exactly that address and port.
    f.transport->deliver(vyr::SearchFrame(), Pc, 40000);
    const auto sent = f.transport->takeSent();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_FALSE(sent[0].broadcast);
    EXPECT_EQ(sent[0].address, Pc);
    EXPECT_EQ(sent[0].port, 40000);
}

TEST(Simulator, ResetMovesTheModuleToItsNewMac) {
    Fixture f(Modules(1));
    vyr::sim::Module& m = *f.simulator.modules()[0];
    // The first 67 bytes of a settings reply form a settings block; bytes 53..58 are replaced with
    // the new MAC.
    QByteArray block = vyr::MakeSettingsReply(m.running(), 400).left(67);
    block.replace(53, 6, QByteArray::fromHex("0A0B0C0D0E0F"));
    const QByteArray oldMac = m.macText();
    // Command 5 changes the running settings and command 4 stores them (see the state file test
    // below); only after command 2 must the module stop answering its old MAC and answer the new
    // one.
    f.send(vyr::ConfigFrame(5, oldMac, "admin", "qovex", block));
    f.send(vyr::ConfigFrame(4, oldMac, "admin", "qovex"));
    f.send(vyr::ConfigFrame(2, oldMac, "admin", "qovex"));
    EXPECT_TRUE(f.send(Read(oldMac)).isEmpty());
    EXPECT_EQ(f.send(Read("0A 0B 0C 0D 0E 0F")).size(), 1);
}

// Each captured frame becomes one line of uppercase spaced hex. The neighbour's search reply is
// not recorded, and a frame addressed to a MAC no module has is recorded anyway, so the file holds
// exactly two lines.
TEST(Simulator, CaptureKeepsFramesAndSkipsReplies) {
    QTemporaryDir dir;
    vyr::sim::SimOptions options;
    options.capturePath = dir.filePath("capture.txt");
    Fixture f(Modules(1), options);
    f.send(vyr::SearchFrame());
    f.send(vyr::MakeSearchReply("10.77.1.12", "02 77 01 01 00 09", "other", 2002)); // a neighbour's reply
    f.send(QByteArray::fromHex("FF01054B"));
    f.send(Read("02 77 01 01 00 05")); // for another module: captured all the same
    QFile file(options.capturePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "FF 01 01 02\n" + Read("02 77 01 01 00 05").toHex(' ').toUpper() + "\n");
}

// The state file is named after the MAC's hex digits without spaces and is written at start with
// the stored static IP.
TEST(Simulator, StateFileFollowsStoredSettings) {
    QTemporaryDir dir;
    vyr::sim::SimOptions options;
    options.stateDir = dir.path();
    Fixture f(Modules(1), options);
    const QString path = dir.filePath("027701010000.ini");
    const auto text = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    EXPECT_TRUE(text().contains("\nStaticIP=10.77.1.11\n")) << text().constData();

    vyr::sim::Module& m = *f.simulator.modules()[0];
    QByteArray block = vyr::MakeSettingsReply(m.running(), 400).left(67);
    // Bytes 9..12 of the block hold the static IP.
    block.replace(9, 4, QByteArray::fromHex("2A014D0A")); // 10.77.1.42, last octet first
    f.send(vyr::ConfigFrame(5, m.macText(), "admin", "qovex", block));
    EXPECT_TRUE(text().contains("\nStaticIP=10.77.1.11\n")) << "a set changes the running settings only";
    // Only storing the running settings rewrites the file with the new address.
    f.send(vyr::ConfigFrame(4, m.macText(), "admin", "qovex"));
    EXPECT_TRUE(text().contains("\nStaticIP=10.77.1.42\n")) << text().constData();
}

} // namespace

namespace {

// A module answers from its own address when the host holds it (here loopback, the only address a
// test's namespace has), else from the host's usual address; a factory fleet shares one address.
TEST(Simulator, EachModuleAnswersFromItsOwnAddressWhenTheHostHoldsIt) {
    ModuleProfile first;
    first.ip = "127.0.0.1";
    first.mac = "02 77 01 01 00 00";
    Fixture f(vyr::sim::ModuleSequence(first, 2)); // 127.0.0.1 and 127.0.0.2 (not held)
    const auto sent = f.send(vyr::SearchFrame());
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].source, vyr::HostAddress(QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(sent[0].broadcast);
    // The second module's address is not held by the host, so its reply carries no source address
    // of its own.
    EXPECT_TRUE(sent[1].source.isNull());
}

TEST(Simulator, AFactoryFleetSharesOneAddressWithDistinctMacs) {
    ModuleProfile first;
    first.ip = "192.168.0.7";
    first.mac = "02 00 00 00 00 01";
    // Passing true keeps every module on the first address, while MACs still step from 01 to 03.
    const auto fleet = vyr::sim::ModuleSequence(first, 3, true);
    ASSERT_EQ(fleet.size(), 3u);
    EXPECT_EQ(fleet[2].ip, QByteArray("192.168.0.7"));
    EXPECT_EQ(fleet[2].mac, QByteArray("02 00 00 00 00 03"));
}

} // namespace
