#include "client/lane_queue.h"

#include <algorithm>

namespace vyr {

LaneQueue::LaneQueue(int jobs) : jobs_(std::max(1, jobs)) {}

void LaneQueue::add(int index, quint32 lane) {
    auto it = std::find_if(lanes_.begin(), lanes_.end(), [lane](const Lane& l) { return l.address == lane; });
    if (it == lanes_.end()) {
        lanes_.append(Lane{lane, {}, false});
        it = lanes_.end() - 1;
    }
    it->waiting.append(index);
    ++waiting_;
}

std::optional<int> LaneQueue::next() {
    if (stopped_ || running() >= jobs_)
        return std::nullopt;
    // The first lane in order that is free and has a module waiting: a lane whose module ended
    // goes on before a lane that has not started, as long as it comes first.
    for (int lane = 0; lane < lanes_.size(); ++lane) {
        Lane& l = lanes_[lane];
        if (l.busy || l.waiting.isEmpty())
            continue;
        const int index = l.waiting.takeFirst();
        l.busy = true;
        --waiting_;
        running_[index] = lane;
        return index;
    }
    return std::nullopt;
}

void LaneQueue::finished(int index) {
    const auto it = running_.find(index);
    if (it == running_.end())
        return;
    lanes_[it->second].busy = false;
    running_.erase(it);
}

QList<int> LaneQueue::stop() {
    stopped_ = true;
    QList<int> never;
    for (Lane& l : lanes_) {
        never += l.waiting;
        l.waiting.clear();
    }
    waiting_ = 0;
    std::sort(never.begin(), never.end());
    return never;
}

} // namespace vyr
