#pragma once
#include <QObject>

#include <memory>

namespace vyr {

class SignalNotifier;

// Turns Ctrl-C (SIGINT) into a signal on the event loop while it lives, so that long work can stop
// gently and still report what it did: the first SIGINT emits interrupted(); a second one ends the
// program at once, as if none had been caught. A SIGINT that was ignored when this was made (a
// background job of a script) stays ignored. One at a time.
class InterruptNotifier : public QObject {
    Q_OBJECT
public:
    explicit InterruptNotifier(QObject* parent = nullptr);
    ~InterruptNotifier() override;
    InterruptNotifier(const InterruptNotifier&) = delete;
    InterruptNotifier& operator=(const InterruptNotifier&) = delete;

    // False when SIGINT was ignored, or the handler could not be installed.
    bool active() const;

signals:
    void interrupted();

private:
    std::unique_ptr<SignalNotifier> notifier_;
};

} // namespace vyr
