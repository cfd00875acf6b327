// The upgrade endpoint executing the exchange over four fake transports: what goes out on which
// binding, what the signals report, and how refused bindings and send errors end the upgrade.
#include "net/upgrade_endpoint.h"

#include "../row_name.h"
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <unistd.h>

#include "core/upgrade/upgrade_key.h"
#include "net/fake_clock.h"
#include "net/fake_transport.h"

using namespace vyr;
using namespace std::chrono_literals;

namespace {

// Makes a QCoreApplication only when none exists yet and keeps it for the process; argc and argv
// are static because Qt keeps references to them for the application's lifetime. Either way the
// current instance is returned.
QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "sim_tests";
    static char* argv[] = {name, nullptr};
    [[maybe_unused]] static QCoreApplication* app =
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return *QCoreApplication::instance();
}

const vyr::HostAddress Target(QStringLiteral("10.77.1.11"));
// The MAC that start spells out in in.targetMac; the wake-up packet is expected to be built from
// it.
const MacBytes Mac = {0x02, 0x77, 0x01, 0x01, 0x00, 0x00};

// Wires an UpgradeEndpoint to a fake clock and fake transports and records what it reports. The
// clock pointer stays valid because the endpoint owns the clock and lives as long as the fixture;
// made and options get one entry per transport, in the order the endpoint asks for them.
struct Fixture {
    UpgradeEndpoint endpoint;
    FakeClock* clock = nullptr;
    std::vector<FakeTransport*> made; // in the order of the bindings
    std::vector<TransportOptions> options; // what each was made for
    QString bindErrorOnPort;
    bool bindErrorIsPermission = false;
    // Index, in order of making, of the transport whose bind fails with bindErrorOnPort; -1 lets
    // every bind succeed.
    int bindErrorPort = -1;
    QList<std::pair<UpgradeEnd, QString>> ends;
    QList<QByteArray> statuses;

    Fixture() {
        App();
        auto fake = std::make_unique<FakeClock>();
        clock = fake.get();
        endpoint.setClock(std::move(fake));
        // The factory runs once per binding. made.size() is read before the push, so the transport
        // made Nth (0 for port 9, 1 for 67, 2 for 69, 3 for 40300, going by the bind calls checked
        // below) is the one given the bind error.
        endpoint.setTransportFactory([this](const TransportOptions& asked, QObject* parent) {
            auto* t = new FakeTransport(parent);
            options.push_back(asked);
            if (static_cast<int>(made.size()) == bindErrorPort) {
                t->bindError = bindErrorOnPort;
                t->bindErrorIsPermission = bindErrorIsPermission;
            }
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

    // Null when the binding's transport is not a FakeTransport, since qobject_cast returns null on
    // a type mismatch.
    FakeTransport* binding(UpgradeBinding b) { return qobject_cast<FakeTransport*>(endpoint.transport(b)); }
};

TEST(UpgradeEndpoint, ExecutesTheExchangeOnItsFourBindings) {
    Fixture f;
    // A 600-byte image makes two data blocks, 512 bytes and then 600 - 512 = 88, hence the
    // datagram sizes 4 + 512 = 516 and 4 + 88 checked below.
    f.start(QByteArray(600, 'x'));
    ASSERT_TRUE(f.endpoint.isOpen());
    ASSERT_EQ(f.made.size(), 4u);
    EXPECT_EQ(f.made[0]->bindCalls, QList<quint16>{9});
    EXPECT_EQ(f.made[1]->bindCalls, QList<quint16>{67});
    EXPECT_EQ(f.made[2]->bindCalls, QList<quint16>{69});
    EXPECT_EQ(f.made[3]->bindCalls, QList<quint16>{40300});
    // Only the data binding is made for a lock-step exchange; none drops its own datagrams.
    ASSERT_EQ(f.options.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(f.options[i].lockStep, i == 3) << i;
        EXPECT_FALSE(f.options[i].dropOwnDatagrams) << i;
        EXPECT_FALSE(f.options[i].reportDestination) << i;
    }

    // takeSent empties the transport's record, so each later check sees only what the last step
    // sent.
    const auto wake = f.binding(UpgradeBinding::WakeUp)->takeSent();
    ASSERT_EQ(wake.size(), 1);
    EXPECT_TRUE(wake[0].broadcast);
    EXPECT_EQ(wake[0].port, 9);
    EXPECT_EQ(wake[0].bytes, BuildWakeUpPacket(Mac));

    f.binding(UpgradeBinding::Bootp)->deliver(BuildBootpRequest(7, Mac), vyr::HostAddress(QStringLiteral("0.0.0.0")), 68);
    const auto reply = f.binding(UpgradeBinding::Bootp)->takeSent();
    ASSERT_EQ(reply.size(), 1);
    EXPECT_TRUE(reply[0].broadcast);
    EXPECT_EQ(reply[0].port, 68);
    EXPECT_EQ(reply[0].bytes.mid(16, 8), QByteArray::fromHex("0A4D010B0A4D0101"));

    // The read request arrives on the TFTP binding, but the first data block leaves on the data
    // binding, straight to the target's address and port.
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
    f.clock->advance(*f.clock->remaining());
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
    const char* error;
    bool permission; // refused for lack of permission, not because the port is in use
};
VYR_PRINT_ROW_BY_NAME(RefusedCase)

class UpgradeEndpointRefused : public testing::TestWithParam<RefusedCase> {};

// The start call alone must end the upgrade with a single finished signal and a closed endpoint;
// the reason names the port and carries the bind error text given to the fake.
TEST_P(UpgradeEndpointRefused, EndsAsFailedNamingThePortWithoutWaking) {
    Fixture f;
    f.bindErrorPort = GetParam().binding;
    f.bindErrorOnPort = QString::fromLatin1(GetParam().error);
    f.bindErrorIsPermission = GetParam().permission;
    f.start(QByteArray(10, 'x'));
    ASSERT_EQ(f.ends.size(), 1);
    EXPECT_EQ(f.ends[0].first, UpgradeEnd::Failure);
    const QString reason = f.ends[0].second;
    EXPECT_TRUE(reason.contains(QStringLiteral("port %1").arg(GetParam().port))) << reason.toStdString();
    EXPECT_TRUE(reason.contains(QString::fromLatin1(GetParam().error))) << reason.toStdString();
    // The capability is named only where it would help: a refused permission, not as root.
    EXPECT_EQ(reason.contains(QStringLiteral("setcap")), GetParam().permission && geteuid() != 0)
        << reason.toStdString();
    EXPECT_FALSE(f.endpoint.isOpen());
    // Not even the wake-up went out, so all four bindings are made before anything is sent, as the
    // row refusing the last one shows.
    for (FakeTransport* t : f.made)
        EXPECT_TRUE(t->sent.isEmpty());
    EXPECT_EQ(f.statuses.back(), "lang_Hint_Upfailed");
}

// binding is the index in the order the transports are made and port is the one the reason must
// name; only the port 9 and 67 rows are refused for permission.
const RefusedCase Refusals[] = {
    {"WakeUpPort9Protected", 0, 9, "The address is protected", true},
    {"BootpPort67Protected", 1, 67, "The address is protected", true},
    {"BootpPort67InUse", 1, 67, "The bound address is already in use", false},
    {"TftpPort69InUse", 2, 69, "The bound address is already in use", false},
    {"DataPort40300InUse", 3, 40300, "The bound address is already in use", false},
};

INSTANTIATE_TEST_SUITE_P(UpgradeEndpoint, UpgradeEndpointRefused, testing::ValuesIn(Refusals),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedTextCase {
    const char* name;
    bool permission;
    bool root;
    bool hint;
};

class BindRefusedTexts : public testing::TestWithParam<RefusedTextCase> {};

TEST_P(BindRefusedTexts, HintOnlyForAMissingPermission) {
    const RefusedTextCase& c = GetParam();
    // Root is passed in, so the root rows are checked whatever user runs the test.
    const QString text = BindRefusedText(67, QStringLiteral("The address is protected"), c.permission, c.root);
    EXPECT_TRUE(text.startsWith(QStringLiteral("port 67: The address is protected"))) << text.toStdString();
    EXPECT_EQ(text.contains(QStringLiteral("sudo setcap cap_net_bind_service=+ep ")), c.hint) << text.toStdString();
}

// The setcap hint appears only in the one row with permission refused and not root.
const RefusedTextCase RefusedTexts[] = {
    {"PermissionMissing", true, false, true},
    {"PortInUse", false, false, false},
    {"RootWithPortInUse", false, true, false},
    {"RootRefused", true, true, false},
};

INSTANTIATE_TEST_SUITE_P(UpgradeEndpoint, BindRefusedTexts, testing::ValuesIn(RefusedTexts),
                         [](const auto& info) { return std::string(info.param.name); });

// The endpoint runs the waits the exchange asks for, on its clock, and passes the clock's time in:
// an endpoint that kept a fixed interval, or measured nothing, fails here.
TEST(UpgradeEndpoint, TimerRunsTheIntervalsItIsGiven) {
    Fixture f;
    // 3 x 512 - 1 = 1535 bytes: two full blocks and a last one of 511.
    f.start(QByteArray(3 * 512 - 1, 'x')); // three blocks
    // The first wait: ten steps of one second, the wake-up going again at each.
    ASSERT_EQ(f.clock->remaining(), std::optional<std::chrono::microseconds>(1s));
    FakeTransport* data = nullptr;
    // 9999 ms covers the expiries at 1 s to 9 s but not the tenth, which would end the upgrade as
    // a time-out, so the wake-up has gone out once at start and nine times more.
    f.clock->advance(9999ms);
    EXPECT_TRUE(f.ends.isEmpty());
    EXPECT_EQ(f.binding(UpgradeBinding::WakeUp)->takeSent().size(), 10);

    f.binding(UpgradeBinding::Tftp)->deliver(BuildReadRequest(), Target, 13633);
    data = f.binding(UpgradeBinding::Data);
    ASSERT_EQ(data->takeSent().size(), 1);
    // Nothing measured yet: one second, then doubled for the resend.
    f.clock->advance(999ms);
    EXPECT_TRUE(data->takeSent().isEmpty());
    // The resend comes at exactly 1000 ms, not a millisecond sooner.
    f.clock->advance(1ms);
    EXPECT_EQ(data->takeSent().size(), 1);
    EXPECT_EQ(f.clock->lastIntervalMs(), 2000);
    // Block 1 was sent twice: its acknowledgement is no measurement. Block 2 goes once, and its
    // acknowledgement 300 ms later gives a wait of 300 + 4 x 150 = 900 ms for block 3.
    data->deliver(BuildAck(1), Target, 13633);
    ASSERT_EQ(data->takeSent().size(), 1);
    f.clock->advance(300ms);
    data->deliver(BuildAck(2), Target, 13633);
    ASSERT_EQ(data->takeSent().size(), 1);
    EXPECT_EQ(f.clock->remaining(), std::optional<std::chrono::microseconds>(900ms));
    f.clock->advance(899ms);
    EXPECT_TRUE(data->takeSent().isEmpty());
    f.clock->advance(1ms);
    const auto resent = data->takeSent();
    ASSERT_EQ(resent.size(), 1);
    EXPECT_EQ(resent[0].bytes.mid(0, 4), QByteArray::fromHex("00030003"));
    // After the resend the wait doubles from 900 ms to 1800 ms, as it went from 1 s to 2 s for
    // block 1.
    EXPECT_EQ(f.clock->remaining(), std::optional<std::chrono::microseconds>(1800ms));
    // A duplicate acknowledgement sends nothing and leaves the timer as it was.
    f.clock->advance(100ms);
    data->deliver(BuildAck(2), Target, 13633);
    EXPECT_TRUE(data->takeSent().isEmpty());
    // 1800 - 100 = 1700: the running wait keeps counting down from where it was.
    EXPECT_EQ(f.clock->remaining(), std::optional<std::chrono::microseconds>(1700ms));
    data->deliver(BuildAck(3), Target, 13633);
    ASSERT_EQ(f.ends.size(), 1);
    EXPECT_EQ(f.ends[0].first, UpgradeEnd::Success);
    EXPECT_EQ(f.clock->remaining(), std::nullopt); // no wait armed any more
}

TEST(UpgradeEndpoint, SendErrorEndsAsFailedAndCloses) {
    Fixture f;
    f.start(QByteArray(10, 'x'));
    // The send error is set after start, so the binds and the wake-up succeed and the first data
    // send fails; the reason names the target's port 13633.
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
    // Ten one-second waits with no read request: the tenth expiry ends the upgrade as a time-out.
    f.clock->advance(10s);
    ASSERT_EQ(f.ends.size(), 1);
    EXPECT_EQ(f.ends[0].first, UpgradeEnd::TimeOut);
    EXPECT_FALSE(f.endpoint.isOpen());
}

} // namespace
