/*
 * Keeps one progress state under a mutex and calls observers after each change. Each setter copies
 * the current state, edits the copy and passes it to changed(). changed() stores the state and
 * calls the observers outside the lock, so an observer may read state() or drop its observation
 * without deadlock. Observations hold the Progress weakly and remove their entry by id when
 * released.
 */
#include "model/foundation/Progress.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace tandrel {

Progress::State Progress::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

void Progress::setFractionCompleted(double fraction) {
    State next = state();
    // NaN or infinity counts as 0, 1.5 becomes 1 and -0.2 becomes 0.
    next.fractionCompleted = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    next.indeterminate = false;
    changed(next);
}

void Progress::setIndeterminate(bool indeterminate) {
    State next = state();
    next.indeterminate = indeterminate;
    changed(next);
}

void Progress::finish() {
    State next = state();
    next.finished = true;
    // An indeterminate task finishes with no fraction, while a measured one shows as complete.
    if (!next.indeterminate)
        next.fractionCompleted = 1;
    changed(next);
}

void Progress::changed(State next) {
    std::vector<std::shared_ptr<std::function<void()>>> toCall;
    {
        std::lock_guard lock(mutex_);
        state_ = next;
        for (const auto& [id, observer] : observers_)
            toCall.push_back(observer);
    }
    for (const auto& observer : toCall)
        (*observer)();
}

Progress::Observation Progress::observe(std::function<void()> changed) {
    std::lock_guard lock(mutex_);
    std::uint64_t id = nextObserver_++;
    observers_[id] = std::make_shared<std::function<void()>>(std::move(changed));
    return Observation(weak_from_this(), id);
}

Progress::Observation::Observation(Observation&& other) noexcept
    : progress_(std::move(other.progress_)), id_(std::exchange(other.id_, 0)) {}

Progress::Observation& Progress::Observation::operator=(Observation&& other) noexcept {
    if (this != &other) {
        release();
        progress_ = std::move(other.progress_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

Progress::Observation::~Observation() {
    release();
}

void Progress::Observation::release() {
    // Nothing is removed when the Progress is already gone, or when the id is 0, which marks an
    // empty or moved-from observation because ids start at 1.
    if (auto progress = progress_.lock(); progress && id_ != 0) {
        std::lock_guard lock(progress->mutex_);
        progress->observers_.erase(id_);
    }
    id_ = 0;
}

} // namespace tandrel
