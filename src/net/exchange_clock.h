#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>

namespace vyr {

// The time source and the single timer of a protocol exchange: the executor reads the time it
// passes to its state machine here and runs the waits the machine asks for. The real one is a
// steady clock with a precise single-shot timer; FakeExchangeClock lets tests move time by hand.
class ExchangeClock : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ExchangeClock() override = default;

    // Time since an arbitrary start, never going back.
    virtual std::chrono::microseconds now() const = 0;
    // (Re)starts the single-shot timer: expired() follows once, intervalMs after now().
    virtual void start(int intervalMs) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    void expired();
};

class SteadyExchangeClock final : public ExchangeClock {
    Q_OBJECT
public:
    explicit SteadyExchangeClock(QObject* parent = nullptr);

    std::chrono::microseconds now() const override;
    void start(int intervalMs) override;
    void stop() override;
    bool isActive() const override;

private:
    QElapsedTimer elapsed_;
    QTimer timer_;
};

} // namespace vyr
