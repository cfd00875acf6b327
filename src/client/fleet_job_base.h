#pragma once
#include <QList>
#include <QObject>

#include <optional>

#include "client/lane_queue.h"

namespace vyr {

// How a job on many modules stops. Graceful: nothing new starts and the modules under way finish
// (a module is never left between a set and its store). Abort: the modules under way are ended too.
// Modules a stop kept from starting, and those an Abort ended, get the outcome Cancelled.
enum class StopMode { Graceful, Abort };

// What the fleet jobs share: one result per module, modules started through a LaneQueue (those
// sharing an address in turn, `jobs` at once), stop(Graceful | Abort), and one finished signal,
// emitted exactly once (also after a stop) when every module has its result. start() only
// schedules: nothing runs before the event loop does. A subclass starts a module in startModule()
// and calls moduleEnded() once for every module when its result is final.
class FleetJobBase : public QObject {
    Q_OBJECT
public:
    ~FleetJobBase() override;

    // Schedules the work; nothing is sent before the event loop runs.
    void start();
    // Starts no further module; with Abort also ends the modules under way. An Abort after a Graceful
    // stop ends those still under way; a second stop of the same kind changes nothing. finished
    // follows from the event loop.
    void stop(StopMode mode);

    bool isFinished() const { return finished_; }
    // How the job was stopped; none while it was not.
    std::optional<StopMode> stopMode() const { return stopMode_; }

signals:
    void progress(int done, int total);
    void finished();

protected:
    FleetJobBase(int total, int jobs, QObject* parent);

    LaneQueue& queue() { return queue_; }
    // Starts every module the queue lets start now, and ends the job when every module has its result.
    void startQueued();
    // The module's result is final (the subclass has emitted it): its lane is free for the next one.
    void moduleEnded(int index);

    // The first thing the job does on the event loop: queues the modules, then calls startQueued().
    virtual void begin() = 0;
    virtual void startModule(int index) = 0;
    // A stop: neverStarted were queued and will not start; the subclass gives each module that has
    // not started (queued or not) its Cancelled result, and with Abort ends those under way.
    virtual void stopped(StopMode mode, const QList<int>& neverStarted) = 0;

private:
    void finishIfDone();

    LaneQueue queue_;
    int total_;
    int ended_ = 0;
    bool started_ = false;
    bool finished_ = false;
    std::optional<StopMode> stopMode_;
};

} // namespace vyr
