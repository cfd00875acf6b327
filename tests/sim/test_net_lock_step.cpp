#include "net/config_endpoint.h"
#include "net/lock_step_spin.h"

#include "../row_name.h"
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>

#include <algorithm>
#include <atomic>
#include <sstream>
#include <thread>

#include "event_loop.h"

// Loopback only: these tests never broadcast.

namespace {

using Micros = vyr::LockStepSpin::Micros;

struct SpinRow {
    const char* name;
    const char* events; // "s<us>": a datagram sent, "r<us>": one received, at that time
    long long budgetUs;
};
VYR_PRINT_ROW_BY_NAME(SpinRow)

class SpinDecision : public testing::TestWithParam<SpinRow> {};

TEST_P(SpinDecision, FromTheAnswersDelays) {
    vyr::LockStepSpin spin;
    std::istringstream events(GetParam().events);
    std::string event;
    while (events >> event) {
        const Micros at{std::stoll(event.substr(1))};
        event[0] == 's' ? spin.sent(at) : spin.received(at);
    }
    EXPECT_EQ(spin.budget().count(), GetParam().budgetUs);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpinDecision,
    testing::Values(SpinRow{"nothing_seen_yet", "", 0}, SpinRow{"sent_without_answer", "s0", 0},
                    SpinRow{"quick_answer", "s0 r12", 200}, SpinRow{"answer_at_the_limit", "s0 r200", 200},
                    SpinRow{"answer_just_over_the_limit", "s0 r201", 0},
                    // A datagram that answers nothing (none sent since the last) is not a delay.
                    SpinRow{"unasked_datagram_ignored", "r5000 s6000 r6010 r9000", 200},
                    // One late answer among quick ones does not stop the polling: (7 x 50 + 1000) / 8.
                    SpinRow{"one_late_answer",
                            "s0 r50 s100 r150 s200 r250 s300 r350 s400 r450 s500 r550 s600 r650 "
                            "s700 r1700",
                            200},
                    // A link that turns slow does.
                    SpinRow{"link_turns_slow", "s0 r50 s100 r2300 s2400 r4600 s4700 r6900", 0},
                    // The relay link of the lab: 2.2 ms per answer, nothing polled.
                    SpinRow{"slow_link", "s0 r2200 s2300 r4500", 0},
                    // A clock that steps back counts as an immediate answer, not a negative one.
                    SpinRow{"clock_steps_back", "s500 r400", 200}),
    [](const testing::TestParamInfo<SpinRow>& info) { return std::string(info.param.name); });

// A peer in a thread of its own that sends every datagram back at once, as a module answers a
// block, until the test ends or it has answered `limit` datagrams. It polls its socket, so that its
// answers come within the endpoint's polling budget.
class EchoPeer {
public:
    explicit EchoPeer(int limit) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in own{};
        own.sin_family = AF_INET;
        own.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&own), sizeof(own));
        socklen_t size = sizeof(own);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&own), &size);
        port_ = ntohs(own.sin_port);
        thread_ = std::thread([this, limit] {
            char buffer[600];
            while (!stop_ && answered_ < limit) {
                sockaddr_in from{};
                socklen_t fromSize = sizeof(from);
                const ssize_t got = ::recvfrom(fd_, buffer, sizeof(buffer), MSG_DONTWAIT,
                                               reinterpret_cast<sockaddr*>(&from), &fromSize);
                if (got < 0)
                    continue;
                ::sendto(fd_, buffer, static_cast<size_t>(got), 0, reinterpret_cast<sockaddr*>(&from), fromSize);
                ++answered_;
            }
        });
    }
    ~EchoPeer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    quint16 port() const { return port_; }
    int answered() const { return answered_; }

private:
    int fd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> answered_{0};
    std::thread thread_;
};

const vyr::HostAddress Loopback(vyr::HostAddress::LocalHost);

TEST(ConfigEndpointLockStep, EveryAnswerArrivesOnceAndInOrder) {
    // Answers polled for and answers that come through the event loop (when the peer is late)
    // alike: each one once, in the order sent. (Whether any was polled for is the next test's.)
    TestApp();
    constexpr int Rounds = 3000;
    EchoPeer peer(Rounds + 10);
    vyr::TransportOptions options;
    options.lockStep = true;
    vyr::ConfigEndpoint endpoint(options);
    ASSERT_EQ(endpoint.bind(0), QString());
    QList<int> answers;
    QObject::connect(&endpoint, &vyr::DatagramTransport::datagramReceived, [&](const QByteArray& bytes) {
        answers.append(bytes.toInt());
        if (answers.size() < Rounds)
            endpoint.sendTo(QByteArray::number(answers.size()), Loopback, peer.port());
    });
    ASSERT_EQ(endpoint.sendTo("0", Loopback, peer.port()), QString());
    ASSERT_TRUE(SpinUntil([&] { return answers.size() >= Rounds; }));
    TestApp().processEvents();
    ASSERT_EQ(answers.size(), Rounds);
    for (int i = 0; i < Rounds; ++i)
        ASSERT_EQ(answers[i], i) << i;
}

// An answer that is already waiting when the receiver has sent its datagram is read in the same
// turn of the event loop: the receiver here answers itself (its datagram goes to the endpoint's own
// port, so it waits in the socket before the handler returns). Without polling, each answer would
// take a turn of its own.
TEST(ConfigEndpointLockStep, AnAnswerWaitingIsReadInTheSameTurn) {
    TestApp();
    constexpr int Rounds = 1000;
    vyr::TransportOptions options;
    options.lockStep = true;
    options.dropOwnDatagrams = false;
    vyr::ConfigEndpoint endpoint(options);
    ASSERT_EQ(endpoint.bind(0), QString());
    int delivered = 0;
    QObject::connect(&endpoint, &vyr::DatagramTransport::datagramReceived, [&] {
        if (++delivered < Rounds)
            endpoint.sendTo("x", Loopback, endpoint.localPort());
    });
    ASSERT_EQ(endpoint.sendTo("x", Loopback, endpoint.localPort()), QString());
    int mostInOneTurn = 0;
    QDeadlineTimer deadline(60000); // a bound on waiting, not a timing check
    while (delivered < Rounds && !deadline.hasExpired()) {
        const int before = delivered;
        TestApp().processEvents(QEventLoop::AllEvents);
        mostInOneTurn = std::max(mostInOneTurn, delivered - before);
    }
    ASSERT_EQ(delivered, Rounds);
    EXPECT_GT(mostInOneTurn, 1);
}

} // namespace
