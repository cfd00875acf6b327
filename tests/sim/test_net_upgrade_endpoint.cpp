// The upgrade endpoint executing the exchange over four fake transports: what goes out on which
// binding, what the signals report, and how refused bindings and send errors end the upgrade.
#include "net/upgrade_endpoint.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "core/upgrade/upgrade_key.h"
#include "net/fake_transport.h"

using namespace vyr;

namespace {

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "sim_tests";
    static char* argv[] = {name, nullptr};
    [[maybe_unused]] static QCoreApplication* app =
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return *QCoreApplication::instance();
}

const QHostAddress Target(QStringLiteral("10.77.1.11"));
const MacBytes Mac = {0x02, 0x77, 0x01, 0x01, 0x00, 0x00};

struct Fixture {
    UpgradeEndpoint endpoint;
    std::vector<FakeTransport*> made; // in the order of the bindings
    QString bindErrorOnPort;
    int bindErrorPort = -1;
    QList<std::pair<UpgradeEnd, QString>> ends;
    QList<QByteArray> statuses;

    Fixture() {
        App();
        endpoint.setTransportFactory([this](QObject* parent) {
            auto* t = new FakeTransport(parent);
            if (static_cast<int>(made.size()) == bindErrorPort)
                t->bindError = bindErrorOnPort;
            made.push_back(t);
            return t;
        });
        QObject::connect(&endpoint, &UpgradeEndpoint::finished, [this](UpgradeEnd end, const QString& reason) {
            ends.append({end, reason});
        });
        QObject::connect(&endpoint, &UpgradeEndpoint::statusChanged,
                         [this](const QByteArray& key, const QByteArray& suffix) { statuses.append(key + suffix); });
    }

    void start(const QByteArray& image) {
        UpgradeStartInput in;
        in.targetIp = "10.77.1.11";
        in.targetMac = "02 77 01 01 00 00";
        in.plainImage = true;
        in.key = DefaultUpgradeKey;
        in.image = image;
        in.serverAddress = 0x0A4D0101; // 10.77.1.1
        endpoint.start(in);
    }

    FakeTransport* binding(UpgradeBinding b) { return qobject_cast<FakeTransport*>(endpoint.transport(b)); }
};

TEST(UpgradeEndpoint, ExecutesTheExchangeOnItsFourBindings) {
    Fixture f;
    f.start(QByteArray(600, 'x'));
    ASSERT_TRUE(f.endpoint.isOpen());
    ASSERT_EQ(f.made.size(), 4u);
    EXPECT_EQ(f.made[0]->bindCalls, QList<quint16>{9});
    EXPECT_EQ(f.made[1]->bindCalls, QList<quint16>{67});
    EXPECT_EQ(f.made[2]->bindCalls, QList<quint16>{69});
    EXPECT_EQ(f.made[3]->bindCalls, QList<quint16>{40300});

    const auto wake = f.binding(UpgradeBinding::WakeUp)->takeSent();
    ASSERT_EQ(wake.size(), 1);
    EXPECT_TRUE(wake[0].broadcast);
    EXPECT_EQ(wake[0].port, 9);
    EXPECT_EQ(wake[0].bytes, BuildWakeUpPacket(Mac));

    f.binding(UpgradeBinding::Bootp)->deliver(BuildBootpRequest(7, Mac), QHostAddress(QStringLiteral("0.0.0.0")), 68);
    const auto reply = f.binding(UpgradeBinding::Bootp)->takeSent();
    ASSERT_EQ(reply.size(), 1);
    EXPECT_TRUE(reply[0].broadcast);
    EXPECT_EQ(reply[0].port, 68);
    EXPECT_EQ(reply[0].bytes.mid(16, 8), QByteArray::fromHex("0A4D010B0A4D0101"));

    f.binding(UpgradeBinding::Tftp)->deliver(BuildReadRequest(), Target, 13633);
    auto data = f.binding(UpgradeBinding::Data)->takeSent();
    ASSERT_EQ(data.size(), 1);
    EXPECT_EQ(data[0].address, Target);
    EXPECT_EQ(data[0].port, 13633);
    EXPECT_EQ(data[0].bytes.size(), 516);

    f.binding(UpgradeBinding::Data)->deliver(BuildAck(1), Target, 13633);
    data = f.binding(UpgradeBinding::Data)->takeSent();
    ASSERT_EQ(data.size(), 1);
    EXPECT_EQ(data[0].bytes.size(), 4 + 88);
    // The timer's expiry sends the final block again.
    f.endpoint.timerExpired();
    EXPECT_EQ(f.binding(UpgradeBinding::Data)->takeSent().size(), 1);

    f.binding(UpgradeBinding::Data)->deliver(BuildAck(2), Target, 13633);
    ASSERT_EQ(f.ends.size(), 1);
    EXPECT_EQ(f.ends[0].first, UpgradeEnd::Success);
    EXPECT_TRUE(f.endpoint.isOpen()); // open after success until Exit
    EXPECT_EQ(f.statuses.front(), "lang_Hint_UpSearching");
    EXPECT_TRUE(f.statuses.contains("lang_Hint_UpReady"));
    EXPECT_TRUE(f.statuses.contains("lang_Hint_UpProgress100%"));
    EXPECT_EQ(f.statuses.back(), "lang_Hint_UpSuccess");
    f.endpoint.close();
    EXPECT_FALSE(f.endpoint.isOpen());
}

struct RefusedCase {
    const char* name;
    int binding;
    int port;
    bool hint; // ports below 1024 carry the setcap hint
};

class UpgradeEndpointRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(UpgradeEndpointRefused, EndsAsFailedNamingThePortWithoutWaking) {
    Fixture f;
    f.bindErrorPort = GetParam().binding;
    f.bindErrorOnPort = QStringLiteral("The address is protected");
    f.start(QByteArray(10, 'x'));
    ASSERT_EQ(f.ends.size(), 1);
    EXPECT_EQ(f.ends[0].first, UpgradeEnd::Failure);
    const QString reason = f.ends[0].second;
    EXPECT_TRUE(reason.contains(QStringLiteral("port %1").arg(GetParam().port))) << reason.toStdString();
    EXPECT_EQ(reason.contains(QStringLiteral("setcap cap_net_bind_service=+ep")), GetParam().hint)
        << reason.toStdString();
    EXPECT_FALSE(f.endpoint.isOpen());
    for (FakeTransport* t : f.made)
        EXPECT_TRUE(t->sent.isEmpty());
    EXPECT_EQ(f.statuses.back(), "lang_Hint_Upfailed");
}

const RefusedCase Refusals[] = {
    {"WakeUpPort9", 0, 9, true},
    {"BootpPort67", 1, 67, true},
    {"TftpPort69", 2, 69, true},
    {"DataPort40300", 3, 40300, false},
};

INSTANTIATE_TEST_SUITE_P(UpgradeEndpoint, UpgradeEndpointRefused, testing::ValuesIn(Refusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UpgradeEndpoint, SendErrorEndsAsFailedAndCloses) {
    Fixture f;
    f.start(QByteArray(10, 'x'));
    f.binding(UpgradeBinding::Data)->sendError = QStringLiteral("Network is unreachable");
    f.binding(UpgradeBinding::Tftp)->deliver(BuildReadRequest(), Target, 13633);
    ASSERT_EQ(f.ends.size(), 1);
    EXPECT_EQ(f.ends[0].first, UpgradeEnd::Failure);
    EXPECT_TRUE(f.ends[0].second.contains(QStringLiteral("13633"))) << f.ends[0].second.toStdString();
    EXPECT_TRUE(f.ends[0].second.contains(QStringLiteral("unreachable")));
    EXPECT_FALSE(f.endpoint.isOpen());
}

TEST(UpgradeEndpoint, NoReadRequestIsATimeOutThatCloses) {
    Fixture f;
    f.start(QByteArray(10, 'x'));
    f.endpoint.timerExpired();
    ASSERT_EQ(f.ends.size(), 1);
    EXPECT_EQ(f.ends[0].first, UpgradeEnd::TimeOut);
    EXPECT_FALSE(f.endpoint.isOpen());
}

} // namespace
