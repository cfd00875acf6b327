/*
 * Wraps a SignalNotifier that watches SIGINT alone and forwards its caught signal as
 * interrupted(); active() asks whether SIGINT is really being caught.
 */
#include "cli/interrupt.h"

#include <csignal>

#include "net/signal_notifier.h"

namespace vyr {

InterruptNotifier::InterruptNotifier(QObject* parent)
    : QObject(parent), notifier_(std::make_unique<SignalNotifier>(std::initializer_list<int>{SIGINT})) {
    connect(notifier_.get(), &SignalNotifier::caught, this, &InterruptNotifier::interrupted);
}

InterruptNotifier::~InterruptNotifier() = default;

bool InterruptNotifier::active() const {
    return notifier_->catches(SIGINT);
}

} // namespace vyr
