// The simulated boot loader: its options (what each item sets, items that are refused), and several
// modules of one simulator receiving their images at once.
#include "sim/boot_loader.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <map>

#include "event_loop.h"
#include "net/fake_transport.h"
#include "sim/sim_config.h"
#include "sim/simulator.h"

using namespace vyr::sim;

namespace {

struct OptionCase {
    const char* name;
    const char* text;
    bool ok;
    double lossPercent;
    quint32 seed;
};

const OptionCase Options[] = {
    {"Defaults", "", true, 0, 1},
    {"OnePercentSeeded", "loss=1,seed=7", true, 1, 7},
    {"Fraction", "loss=0.5", true, 0.5, 1},
    {"WithOtherItems", "drop-block=3,loss=5,seed=42,store=/tmp", true, 5, 42},
    {"NegativeLoss", "loss=-1", false, 0, 1},
    {"EverythingLost", "loss=100", false, 0, 1},
    {"LossNotANumber", "loss=some", false, 0, 1},
    {"SeedNotANumber", "seed=x", false, 0, 1},
};

class BootLoaderOptionsParse : public testing::TestWithParam<OptionCase> {};

TEST_P(BootLoaderOptionsParse, LossAndSeed) {
    const OptionCase& c = GetParam();
    QString error;
    const BootLoaderOptions o = ParseBootLoaderOptions(QString::fromLatin1(c.text), &error);
    EXPECT_EQ(error.isEmpty(), c.ok) << error.toStdString();
    EXPECT_EQ(o.lossPercent, c.lossPercent);
    EXPECT_EQ(o.seed, c.seed);
}

INSTANTIATE_TEST_SUITE_P(BootLoader, BootLoaderOptionsParse, testing::ValuesIn(Options),
                         [](const auto& info) { return std::string(info.param.name); });

// Two modules woken together, each offered its own address: data packets arrive interleaved on the
// one data socket and each goes to the module it was sent to, so each stores its own image.
TEST(BootLoader, SeveralModulesReceiveTheirOwnImagesAtOnce) {
    TestApp();
    ModuleProfile first;
    first.ip = "10.77.1.11";
    first.mac = "02 77 01 01 00 00";
    first.upgradeFlag17 = 1; // plain: the images are stored as sent
    Simulator simulator({}, ModuleSequence(first, 2));
    std::map<quint16, vyr::FakeTransport*> port;
    std::map<quint16, vyr::TransportOptions> made; // what each port's transport was made for
    simulator.setTransportFactory([&](quint16 number, const vyr::TransportOptions& options, QObject* parent) {
        auto* t = new vyr::FakeTransport(parent);
        port[number] = t;
        made[number] = options;
        return t;
    });
    ASSERT_EQ(simulator.start(), QString());
    BootLoader loader(simulator, BootLoaderOptions{});
    ASSERT_EQ(loader.install(), QString());
    // The data port alone is a lock-step exchange that tells modules apart by destination; no port
    // drops its own datagrams (modules and boot loaders never hear their own).
    const BootLoaderOptions ports;
    ASSERT_EQ(made.size(), 4u);
    for (const auto& [number, options] : made) {
        const bool data = number == ports.dataPort;
        EXPECT_EQ(options.lockStep, data) << number;
        EXPECT_EQ(options.reportDestination, data) << number;
        EXPECT_FALSE(options.dropOwnDatagrams) << number;
    }
    std::map<QByteArray, QByteArray> stored; // MAC hex -> SHA-256 hex
    QObject::connect(&loader, &BootLoader::imageReceived,
                     [&](const QByteArray& mac, qint64, const QByteArray& sha) { stored[mac] = sha; });

    const vyr::HostAddress pc(QStringLiteral("10.77.1.1"));
    const vyr::MacBytes macA = {0x02, 0x77, 0x01, 0x01, 0x00, 0x00};
    const vyr::MacBytes macB = {0x02, 0x77, 0x01, 0x01, 0x00, 0x01};
    const vyr::HostAddress ipA(QStringLiteral("10.77.1.11"));
    const vyr::HostAddress ipB(QStringLiteral("10.77.1.12"));
    port[9]->deliver(vyr::BuildWakeUpPacket(macA), pc, 9);
    port[9]->deliver(vyr::BuildWakeUpPacket(macB), pc, 9);
    const auto requests = port[68]->takeSent();
    ASSERT_EQ(requests.size(), 2);
    for (const vyr::SentDatagram& request : requests) {
        const bool isA = request.bytes.mid(vyr::BootpChaddrOffset, 6).endsWith('\0');
        const vyr::Ipv4Bytes offered = {10, 77, 1, static_cast<uint8_t>(isA ? 11 : 12)};
        port[68]->deliver(vyr::BuildBootpReply(request.bytes, offered, {10, 77, 1, 1}), pc, 67);
    }
    const auto readRequests = port[13633]->takeSent();
    ASSERT_EQ(readRequests.size(), 2);
    for (const vyr::SentDatagram& rrq : readRequests) {
        EXPECT_EQ(rrq.bytes, vyr::BuildReadRequest());
        EXPECT_EQ(rrq.address, pc);
        EXPECT_EQ(rrq.port, 69);
    }

    const QByteArray imageA(700, 'a');
    const QByteArray imageB = QByteArray(512, 'b') + QByteArray(100, 'B');
    auto data = [&](uint16_t block, const QByteArray& image, const vyr::HostAddress& to) {
        return vyr::ReceivedDatagram{vyr::BuildDataPacket(block, image.mid((block - 1) * 512, 512)), pc, 40300, to};
    };
    port[13633]->deliverBatch({data(1, imageA, ipA), data(1, imageB, ipB), data(2, imageB, ipB), data(2, imageA, ipA)});
    // Each block acknowledged once, to the server's data port.
    const auto acks = port[13633]->takeSent();
    QList<QByteArray> ackBytes;
    for (const vyr::SentDatagram& ack : acks) {
        EXPECT_EQ(ack.port, 40300);
        ackBytes << ack.bytes.toHex();
    }
    EXPECT_EQ(ackBytes, (QList<QByteArray>{"00040001", "00040001", "00040002", "00040002"}));
    const std::map<QByteArray, QByteArray> expected = {
        {"027701010000", QCryptographicHash::hash(imageA, QCryptographicHash::Sha256).toHex()},
        {"027701010001", QCryptographicHash::hash(imageB, QCryptographicHash::Sha256).toHex()},
    };
    EXPECT_EQ(stored, expected);
    // Each module took the next firmware version.
    EXPECT_EQ(simulator.modules()[0]->searchReply().mid(15, 2), QByteArray::fromHex("D307"));
    EXPECT_EQ(simulator.modules()[1]->searchReply().mid(15, 2), QByteArray::fromHex("D307"));
}

// Two modules sharing an address go one after another: once the first stored its image, the data
// sent to the address goes to the second, which is receiving, not to the first.
TEST(BootLoader, DataForASharedAddressGoesToTheModuleReceiving) {
    TestApp();
    ModuleProfile first;
    first.ip = "10.77.1.50";
    first.mac = "02 20 00 00 00 01";
    first.upgradeFlag17 = 1;
    Simulator simulator({}, ModuleSequence(first, 2, true));
    std::map<quint16, vyr::FakeTransport*> port;
    simulator.setTransportFactory([&](quint16 number, const vyr::TransportOptions&, QObject* parent) {
        auto* t = new vyr::FakeTransport(parent);
        port[number] = t;
        return t;
    });
    ASSERT_EQ(simulator.start(), QString());
    BootLoader loader(simulator, BootLoaderOptions{});
    ASSERT_EQ(loader.install(), QString());
    QList<QByteArray> stored;
    QObject::connect(&loader, &BootLoader::imageReceived, [&](const QByteArray& mac, qint64 length, const QByteArray&) {
        stored << mac + " " + QByteArray::number(length);
    });
    const vyr::HostAddress pc(QStringLiteral("10.77.1.1"));
    const vyr::HostAddress shared(QStringLiteral("10.77.1.50"));
    const QList<vyr::MacBytes> macs = {{0x02, 0x20, 0, 0, 0, 0x01}, {0x02, 0x20, 0, 0, 0, 0x02}};
    for (int i = 0; i < 2; ++i) {
        port[9]->deliver(vyr::BuildWakeUpPacket(macs[i]), pc, 9);
        const auto requests = port[68]->takeSent();
        ASSERT_EQ(requests.size(), 1);
        port[68]->deliver(vyr::BuildBootpReply(requests[0].bytes, {10, 77, 1, 50}, {10, 77, 1, 1}), pc, 67);
        port[13633]->takeSent();
        port[13633]->deliverBatch({{vyr::BuildDataPacket(1, QByteArray(10 + i, 'x')), pc, 40300, shared}});
    }
    EXPECT_EQ(stored, (QList<QByteArray>{"022000000001 10", "022000000002 11"}));
}

// The final block is acknowledged only once the image is stored: a server that reports success on
// that acknowledgement, and a lab that then stops the simulator at once, find the image whole.
TEST(BootLoader, FinalBlockIsAcknowledgedOnlyOnceTheImageIsStored) {
    TestApp();
    QTemporaryDir store;
    ASSERT_TRUE(store.isValid());
    ModuleProfile profile;
    profile.ip = "10.77.1.11";
    profile.mac = "02 77 01 01 00 00";
    profile.upgradeFlag17 = 1; // plain: stored as sent
    Simulator simulator({}, ModuleSequence(profile, 1));
    std::map<quint16, vyr::FakeTransport*> port;
    simulator.setTransportFactory([&](quint16 number, const vyr::TransportOptions&, QObject* parent) {
        auto* t = new vyr::FakeTransport(parent);
        port[number] = t;
        return t;
    });
    ASSERT_EQ(simulator.start(), QString());
    BootLoaderOptions options;
    options.storeDir = store.path();
    BootLoader loader(simulator, options);
    ASSERT_EQ(loader.install(), QString());
    const QString stored = store.filePath(QStringLiteral("027701010000.bin"));
    QList<QByteArray> acksWhenStored;
    QByteArray fileWhenStored;
    QObject::connect(&loader, &BootLoader::imageReceived, [&] {
        for (const vyr::SentDatagram& ack : std::as_const(port[13633]->sent))
            acksWhenStored << ack.bytes.toHex();
        QFile file(stored);
        if (file.open(QIODevice::ReadOnly))
            fileWhenStored = file.readAll();
    });

    const vyr::HostAddress pc(QStringLiteral("10.77.1.1"));
    const vyr::HostAddress module(QStringLiteral("10.77.1.11"));
    port[9]->deliver(vyr::BuildWakeUpPacket({0x02, 0x77, 0x01, 0x01, 0x00, 0x00}), pc, 9);
    const auto requests = port[68]->takeSent();
    ASSERT_EQ(requests.size(), 1);
    port[68]->deliver(vyr::BuildBootpReply(requests[0].bytes, {10, 77, 1, 11}, {10, 77, 1, 1}), pc, 67);
    port[13633]->takeSent(); // the read request
    port[13633]->deliverBatch({{vyr::BuildDataPacket(1, QByteArray(512, 'a')), pc, 40300, module},
                               {vyr::BuildDataPacket(2, QByteArray("end")), pc, 40300, module}});

    EXPECT_EQ(acksWhenStored, (QList<QByteArray>{"00040001"}));
    EXPECT_EQ(fileWhenStored, QByteArray(512, 'a') + "end");
    QList<QByteArray> acks;
    for (const vyr::SentDatagram& ack : port[13633]->takeSent())
        acks << ack.bytes.toHex();
    EXPECT_EQ(acks, (QList<QByteArray>{"00040001", "00040002"}));
}

} // namespace
