#pragma once
#include <QObject>

#include <initializer_list>
#include <memory>

class QSocketNotifier;

namespace vyr {

// Turns POSIX signals (SIGINT, SIGTERM ...) into a Qt signal on the event loop while it lives, so a
// program can stop between two events instead of in the middle of one. The handler only writes the
// signal's number to a socket pair that the event loop watches (a self-pipe): nothing else is safe in
// a signal handler. The first of each signal is caught; a second one of the same kind ends the
// program at once, as if none had been caught. A signal that was ignored when this was made (SIGINT
// of a background job of a script) stays ignored. One at a time; the destructor puts back the
// actions it replaced.
class SignalNotifier : public QObject {
    Q_OBJECT
public:
    explicit SignalNotifier(std::initializer_list<int> signalNumbers, QObject* parent = nullptr);
    ~SignalNotifier() override;
    SignalNotifier(const SignalNotifier&) = delete;
    SignalNotifier& operator=(const SignalNotifier&) = delete;

    // True when this signal is caught (it was not ignored, and the handler is installed).
    bool catches(int signalNumber) const;

signals:
    void caught(int signalNumber);

private:
    void readPending();

    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace vyr
