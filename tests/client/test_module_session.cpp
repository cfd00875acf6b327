// The module session's dispatcher: replies count only from the address the request went to, one
// request per address, a limit overall, time-outs on a clock moved by hand.
#include <gtest/gtest.h>

#include "client/module_session.h"
#include "core/protocol/commands.h"
#include "core/protocol/replies.h"
#include "core/protocol/search_reply.h"
#include "core/settings/settings_image.h"
#include "net/fake_clock.h"
#include "net/fake_transport.h"

namespace vyr {
namespace {

const vyr::HostAddress AddressA(QStringLiteral("10.77.1.11"));
const vyr::HostAddress AddressB(QStringLiteral("10.77.1.12"));

FoundModule Module(const char* ip, const char* mac) {
    return {ParseSearchReply(MakeSearchReply(ip, mac, "M", 2002)), vyr::HostAddress(QString::fromLatin1(ip))};
}

QByteArray SettingsReply(uint8_t marker) {
    SettingsImage image{};
    image[0] = marker;
    return QByteArray(reinterpret_cast<const char*>(image.data()), SettingsReply2PortSize);
}

class SessionTest : public ::testing::Test {
protected:
    SessionTest() : session(transport, Options(), &clock) { EXPECT_TRUE(session.open().isEmpty()); }
    static SessionOptions Options() {
        SessionOptions options;
        options.credentials = {"admin", "qovex"};
        options.timeoutMs = 3000;
        return options;
    }
    // The command byte of each frame sent since the last call (1 for the search frame).
    QList<int> sentCommands() {
        QList<int> commands;
        for (const SentDatagram& datagram : transport.takeSent())
            commands.append(static_cast<uint8_t>(datagram.bytes[2]));
        return commands;
    }

    FakeTransport transport;
    FakeClock clock;
    ModuleSession session;
};

TEST_F(SessionTest, ASettingsReplyFromAnotherAddressDoesNotAnswerARead) {
    std::optional<RequestOutcome> outcome;
    session.request(Module("10.77.1.11", "02 77 01 01 00 00"), CmdReadTemporary, {}, true,
                    [&](const RequestOutcome& result) { outcome = result; });
    // Another PC reads module B at the same moment: B's reply reaches us too.
    transport.deliver(SettingsReply(0xBB), AddressB);
    EXPECT_FALSE(outcome);
    transport.deliver(MakeResultReply(StatusDone), AddressA); // a late "K" answers no read
    EXPECT_FALSE(outcome);
    transport.deliver(SettingsReply(0xAA), AddressA);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->code, ResultDone);
    EXPECT_EQ(static_cast<uint8_t>(outcome->reply[0]), 0xAA);
}

TEST_F(SessionTest, ModulesSharingAnAddressGoOneAfterAnother) {
    QList<QByteArray> done;
    for (const char* mac : {"02 00 00 00 00 01", "02 00 00 00 00 02"})
        session.request(Module("192.168.0.7", mac), CmdStoreSettings, {}, false, [&done, mac](const RequestOutcome& r) {
            done << QByteArray(mac) + ' ' + QByteArray::number(r.code);
        });
    session.request(Module("10.77.1.11", "02 77 01 01 00 00"), CmdStoreSettings, {}, false,
                    [&](const RequestOutcome& r) { done << "A " + QByteArray::number(r.code); });
    EXPECT_EQ(sentCommands(), (QList<int>{CmdStoreSettings, CmdStoreSettings})); // first of 192.168.0.7, and A
    transport.deliver(MakeResultReply(StatusDone), vyr::HostAddress(QStringLiteral("192.168.0.7")));
    EXPECT_EQ(done, (QList<QByteArray>{"02 00 00 00 00 01 0"}));
    const QList<SentDatagram> next = transport.takeSent();
    ASSERT_EQ(next.size(), 1); // now the second module of that address
    EXPECT_EQ(next[0].bytes.mid(3, 6).toHex(), QByteArray("020000000002"));
}

TEST_F(SessionTest, TheConcurrencyLimitHoldsBackFurtherAddresses) {
    session.setConcurrency(2);
    int finished = 0;
    for (int i = 0; i < 4; ++i)
        session.request(Module(QByteArray("10.77.1." + QByteArray::number(20 + i)).constData(), "02 00 00 00 00 01"),
                        CmdReset, {}, false, [&](const RequestOutcome&) { ++finished; });
    EXPECT_EQ(sentCommands().size(), 2);
    EXPECT_EQ(session.inFlight(), 2);
    transport.deliver(MakeResultReply(StatusDone), vyr::HostAddress(QStringLiteral("10.77.1.21")));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(sentCommands().size(), 1);
}

TEST_F(SessionTest, NoReplyEndsAtTheDeadlineOfTheClock) {
    std::optional<RequestOutcome> outcome;
    session.request(Module("10.77.1.11", "02 77 01 01 00 00"), CmdReset, {}, false,
                    [&](const RequestOutcome& result) { outcome = result; });
    clock.advanceMs(2999);
    EXPECT_FALSE(outcome);
    clock.advanceMs(1);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->code, ResultNoReply);
    EXPECT_EQ(outcome->message, QStringLiteral("reset: no reply from 02 77 01 01 00 00 within 3 s"));
}

TEST_F(SessionTest, FailureRepliesGiveTheirCodes) {
    struct Row {
        QByteArray reply;
        int code;
    };
    const Row rows[] = {{MakeResultReply(StatusWrongCredentials), ResultCredentials},
                        {MakeResultReply(StatusOtherError), ResultModuleError},
                        {QByteArray::fromHex("450A"), ResultModuleError}};
    for (const Row& row : rows) {
        std::optional<RequestOutcome> outcome;
        session.request(Module("10.77.1.11", "02 77 01 01 00 00"), CmdStoreSettings, {}, false,
                        [&](const RequestOutcome& result) { outcome = result; });
        transport.deliver(row.reply, AddressA);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->code, row.code) << row.reply.toHex().constData();
    }
}

TEST_F(SessionTest, ALocateTakesOnlyRepliesToItsOwnSearch) {
    std::optional<FoundModule> found;
    bool done = false;
    session.locate("02 77 01 01 00 00", 2000, [&](const std::optional<FoundModule>& module) {
        found = module;
        done = true;
    });
    // A reply already on its way (to an earlier search) before the locate's search went out.
    transport.deliver(MakeSearchReply("10.77.1.11", "02 77 01 01 00 00", "OLD", 2002), AddressA);
    EXPECT_FALSE(done);
    session.handleTimeouts(); // sends the search
    EXPECT_EQ(sentCommands(), (QList<int>{1}));
    clock.advanceMs(ModuleSession::LocateResendMs); // and again while nothing answers
    EXPECT_EQ(sentCommands(), (QList<int>{1}));
    transport.deliver(MakeSearchReply("10.77.1.50", "02 77 01 01 00 00", "NEW", 2002),
                      vyr::HostAddress(QStringLiteral("10.77.1.50")));
    ASSERT_TRUE(done);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->info.ipText, QByteArray("10.77.1.50"));
}

// A module that restarts hears nothing for a while: the frame goes again every resendMs until an answer
// from its address comes, or until the deadline, which ends the request with no reply.
TEST_F(SessionTest, ARepeatedRequestGoesAgainUntilTheModuleAnswersOrTheDeadline) {
    const FoundModule module = Module("10.77.1.50", "02 77 01 01 00 00");
    // Command 3 for 02 77 01 01 00 00 with "admin" and "qovex", as a literal.
    const QByteArray read = QByteArray::fromHex("FF 13 03 02 77 01 01 00 00 61 64 6D 69 6E 00 71 6F 76 65 78 00 CD");
    std::optional<RequestOutcome> outcome;
    session.requestRepeated(module, CmdReadSettings, {}, true, 2000, 500,
                            [&](const RequestOutcome& result) { outcome = result; });
    QList<qint64> sentAt;
    const auto collect = [&] {
        for (const SentDatagram& datagram : transport.takeSent()) {
            EXPECT_EQ(datagram.bytes.toHex(' ').toStdString(), read.toHex(' ').toStdString());
            sentAt << clock.nowMs();
        }
    };
    const qint64 first = clock.nowMs();
    collect();
    for (int ms = 100; ms <= 1200; ms += 100) {
        clock.advanceMs(100);
        collect();
    }
    EXPECT_EQ(sentAt, (QList<qint64>{first, first + 500, first + 1000}));
    EXPECT_FALSE(outcome);
    transport.deliver(SettingsReply(0xAA), vyr::HostAddress(QStringLiteral("192.168.0.7"))); // from its old address
    EXPECT_FALSE(outcome);
    transport.deliver(SettingsReply(0xAA), vyr::HostAddress(QStringLiteral("10.77.1.50")));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->code, ResultDone);

    outcome.reset();
    session.requestRepeated(module, CmdReadSettings, {}, true, 2000, 500,
                            [&](const RequestOutcome& result) { outcome = result; });
    sentAt.clear();
    const qint64 start = clock.nowMs();
    for (int step = 0; step < 25 && !outcome; ++step) {
        collect();
        clock.advanceMs(100);
    }
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->code, ResultNoReply);
    EXPECT_EQ(clock.nowMs() - start, 2000);
    EXPECT_EQ(sentAt, (QList<qint64>{start, start + 500, start + 1000, start + 1500}));
}

TEST_F(SessionTest, OnAnEndpointBoundByItsOwnerTheSessionDoesNotBindAgain) {
    FakeTransport owned;
    ASSERT_TRUE(owned.bind(1901).isEmpty());
    ModuleSession guest(owned, Options(), &clock);
    EXPECT_TRUE(guest.open().isEmpty());
    EXPECT_EQ(owned.bindCalls, (QList<quint16>{1901}));
    // Datagrams no request of the guest asked for are left alone: nothing is answered or ended.
    int calls = 0;
    guest.request(Module("10.77.1.11", "02 77 01 01 00 00"), CmdReadSettings, {}, true,
                  [&](const RequestOutcome&) { ++calls; });
    owned.deliver(MakeResultReply(StatusDone), AddressA);
    owned.deliver(SettingsReply(1), AddressB);
    EXPECT_EQ(calls, 0);
}

TEST_F(SessionTest, AFloodOfForgedMacsFillsTheSearchListOnlyToItsLimit) {
    std::optional<QList<FoundModule>> result;
    int announced = 0;
    session.search(
        3000, [&](const FoundModule&) { return ++announced, -1; },
        [&](const QList<FoundModule>& found) { result = found; });
    const int flood = ModuleSession::SearchListLimit + 500;
    for (int i = 0; i < flood; ++i) {
        const QByteArray hex = QByteArray::number(0x020000000000LL + i, 16).rightJustified(12, '0');
        QByteArray mac;
        for (int b = 0; b < 12; b += 2)
            mac += (b ? " " : "") + hex.mid(b, 2);
        transport.deliver(MakeSearchReply("10.77.1.66", mac, "forged", 2002),
                          vyr::HostAddress(QStringLiteral("10.77.1.66")));
    }
    // The full list ends the search before its listening time is over.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->size(), 16384);
    EXPECT_EQ(announced, 16384);
    EXPECT_EQ(result->first().info.macText, "02 00 00 00 00 00");
    EXPECT_EQ(result->last().info.macText, "02 00 00 00 3F FF");
}

} // namespace
} // namespace vyr
