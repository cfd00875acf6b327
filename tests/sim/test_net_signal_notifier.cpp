// The signal notifier: SIGTERM and SIGINT arrive as a Qt signal on the event loop (the program goes
// on until the loop takes them), a signal ignored at the start stays ignored, and the actions it
// replaced come back when it ends.
#include "net/signal_notifier.h"

#include <gtest/gtest.h>

#include <csignal>

#include "event_loop.h"

namespace {

struct SignalCase {
    const char* name;
    int number;
};

class SignalNotifierCatches : public testing::TestWithParam<SignalCase> {};

TEST_P(SignalNotifierCatches, OnTheEventLoopThenRestores) {
    TestApp();
    const int number = GetParam().number;
    struct sigaction before {};
    ASSERT_EQ(::sigaction(number, nullptr, &before), 0);
    {
        vyr::SignalNotifier notifier({SIGTERM, SIGINT});
        ASSERT_TRUE(notifier.catches(number));
        QList<int> caught;
        QObject::connect(&notifier, &vyr::SignalNotifier::caught, [&](int n) { caught << n; });
        ASSERT_EQ(::raise(number), 0);
        EXPECT_TRUE(caught.isEmpty()); // not inside the handler: only once the event loop runs
        ASSERT_TRUE(SpinUntil([&] { return !caught.isEmpty(); }));
        EXPECT_EQ(caught, QList<int>{number});
    }
    struct sigaction after {};
    ASSERT_EQ(::sigaction(number, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

INSTANTIATE_TEST_SUITE_P(SignalNotifier, SignalNotifierCatches,
                         testing::Values(SignalCase{"Term", SIGTERM}, SignalCase{"Interrupt", SIGINT}),
                         [](const auto& info) { return std::string(info.param.name); });

// A SIGINT ignored when the notifier is made (a simulator started in the background by a script)
// stays ignored: raising it neither ends the test nor reaches the notifier.
TEST(SignalNotifier, AnIgnoredSignalStaysIgnored) {
    TestApp();
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGINT, &ignore, &before), 0);
    {
        vyr::SignalNotifier notifier({SIGTERM, SIGINT});
        EXPECT_FALSE(notifier.catches(SIGINT));
        EXPECT_TRUE(notifier.catches(SIGTERM));
        QList<int> caught;
        QObject::connect(&notifier, &vyr::SignalNotifier::caught, [&](int n) { caught << n; });
        ASSERT_EQ(::raise(SIGINT), 0);
        ASSERT_EQ(::raise(SIGTERM), 0); // the one caught, so the loop below has an end
        ASSERT_TRUE(SpinUntil([&] { return !caught.isEmpty(); }));
        EXPECT_EQ(caught, QList<int>{SIGTERM});
    }
    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGINT, &before, &after), 0);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
}

} // namespace
