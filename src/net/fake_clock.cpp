#include "net/fake_clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>

namespace vyr {

void FakeClock::advance(std::chrono::microseconds by) {
    const Time end = now_ + by;
    // Expiries may start alarms again; each one within the span expires at its own due point.
    for (auto due = nextDue(); due && *due <= end; due = nextDue()) {
        now_ = std::max(now_, *due);
        expireDue(now_);
    }
    now_ = end;
}

std::optional<std::chrono::microseconds> FakeClock::remaining() const {
    const auto due = nextDue();
    if (!due)
        return std::nullopt;
    return *due - now_;
}

void FakeClock::runInVirtualTime() {
    if (auto* dispatcher = QAbstractEventDispatcher::instance(thread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &FakeClock::idle, Qt::UniqueConnection);
    // The application's filters see every event handled in its thread: how the jump knows whether the
    // loop was really idle. Installing twice moves the filter; it is still called once.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

namespace {
const QEvent::Type JumpEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
} // namespace

void FakeClock::idle() {
    if (jumpPosted_ || !nextDue())
        return;
    jumpPosted_ = true;
    busySinceIdle_ = false;
    QCoreApplication::postEvent(this, new QEvent(JumpEvent), Qt::LowEventPriority);
}

bool FakeClock::eventFilter(QObject* watched, QEvent* event) {
    if (jumpPosted_ && event->type() != JumpEvent)
        busySinceIdle_ = true;
    return Clock::eventFilter(watched, event);
}

bool FakeClock::event(QEvent* event) {
    if (event->type() != JumpEvent)
        return Clock::event(event);
    jumpPosted_ = false;
    // Events were still waiting when the loop said it would wait (Qt handles those posted meanwhile
    // after this one): not idle yet.
    if (busySinceIdle_)
        return true;
    if (const auto due = nextDue())
        advance(std::max(*due - now_, Time{0}));
    return true;
}

} // namespace vyr
