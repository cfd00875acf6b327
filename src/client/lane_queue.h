#pragma once
#include <QList>
#include <QtGlobal>

#include <map>
#include <optional>

namespace vyr {

// Which module of a fleet starts next. Replies carry no request number, so modules that share an
// address (a lane) go one at a time, in the order given; lanes run side by side, at most `jobs` at
// once. Pure: no event loop, no clock, no I/O; the job asks next() whenever something may start and
// says finished() when a module it started has ended.
class LaneQueue {
public:
    explicit LaneQueue(int jobs);

    // Queues a module (by its index in the job) on the lane of its address.
    void add(int index, quint32 lane);
    // The module to start now, or none: the limit is reached, every lane with modules waiting has
    // one running, nothing waits, or the queue is stopped. Call it again until it gives none.
    std::optional<int> next();
    // A module that next() gave has ended: its lane is free for the next module on it.
    void finished(int index);
    // Nothing starts any more. Returns the modules that never started, by index.
    QList<int> stop();

    bool stopped() const { return stopped_; }
    int running() const { return static_cast<int>(running_.size()); }
    // Nothing runs and nothing will start.
    bool done() const { return running_.empty() && (stopped_ || waiting_ == 0); }

private:
    struct Lane {
        quint32 address = 0;
        QList<int> waiting;
        bool busy = false;
    };
    int jobs_;
    QList<Lane> lanes_;          // in the order their first module was added
    std::map<int, int> running_; // module index -> lane
    int waiting_ = 0;
    bool stopped_ = false;
};

} // namespace vyr
