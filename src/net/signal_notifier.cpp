/*
 * Routes chosen POSIX signals into the Qt event loop through a self-pipe made of a non-blocking
 * socket pair. The handler writes each signal number as one byte, a QSocketNotifier on the read
 * end wakes the loop, and readPending emits caught once per byte. The pipe and the saved actions
 * are file-level state, so while one instance lives a second one installs nothing.
 */
#include "net/signal_notifier.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vyr {

namespace {

// Process-wide, as signal actions are: the handler can reach nothing else.
int wakeFds[2] = {-1, -1};
constexpr int MaxSignal = 65;
struct sigaction previousActions[MaxSignal] {};
bool installed[MaxSignal] = {};

void OnSignal(int signalNumber) {
    // errno is saved and restored so the interrupted code sees its own value after the write.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    // A full socket buffer loses only this wake-up; the result is ignored since a handler cannot
    // report it.
    [[maybe_unused]] const auto written = ::write(wakeFds[1], &byte, 1);
    errno = saved;
}

} // namespace

SignalNotifier::SignalNotifier(std::initializer_list<int> signalNumbers, QObject* parent) : QObject(parent) {
    if (wakeFds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, wakeFds) != 0)
        return;
    for (int number : signalNumbers) {
        struct sigaction current {};
        // Numbers outside 1..64 would index past the tables; an ignored signal is left ignored.
        if (number <= 0 || number >= MaxSignal || ::sigaction(number, nullptr, &current) != 0 ||
            current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESETHAND puts the default action back once the handler ran: a second signal ends the
        // program.
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        installed[number] = ::sigaction(number, &action, &previousActions[number]) == 0;
    }
    notifier_ = std::make_unique<QSocketNotifier>(wakeFds[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &SignalNotifier::readPending);
}

SignalNotifier::~SignalNotifier() {
    if (!notifier_)
        return;
    notifier_.reset();
    for (int number = 1; number < MaxSignal; ++number)
        if (installed[number]) {
            ::sigaction(number, &previousActions[number], nullptr);
            installed[number] = false;
        }
    ::close(wakeFds[0]);
    ::close(wakeFds[1]);
    wakeFds[0] = wakeFds[1] = -1;
}

bool SignalNotifier::catches(int signalNumber) const {
    return notifier_ && signalNumber > 0 && signalNumber < MaxSignal && installed[signalNumber];
}

void SignalNotifier::readPending() {
    unsigned char numbers[16];
    ssize_t count = 0;
    // Reads until the non-blocking socket is empty, so signals queued before the loop woke each
    // get one emission.
    while ((count = ::read(wakeFds[0], numbers, sizeof numbers)) > 0)
        for (ssize_t i = 0; i < count; ++i)
            emit caught(numbers[i]);
}

} // namespace vyr
