/*
 * Keeps idle connections in a map keyed by places that increase with each add, so the first entry
 * is always the oldest; removal is by place.
 */
#include "media/http/HTTPIdleConnections.h"

namespace tandrel {

HTTPIdleConnections::Place HTTPIdleConnections::add(std::weak_ptr<HTTPConnection> connection,
                                                    Clock::time_point since) {
    std::lock_guard lock(mutex_);
    const Place place = next_++;
    idle_.emplace(place, Idle{std::move(connection), since});
    return place;
}

void HTTPIdleConnections::remove(Place place) {
    std::lock_guard lock(mutex_);
    idle_.erase(place);
}

std::weak_ptr<HTTPConnection> HTTPIdleConnections::takeOldest(Clock::time_point before) {
    std::lock_guard lock(mutex_);
    // Answers an empty pointer when nothing is idle or when the oldest entry became idle after
    // `before`.
    if (idle_.empty() || idle_.begin()->second.since > before)
        return {};
    auto oldest = std::move(idle_.begin()->second.connection);
    idle_.erase(idle_.begin());
    return oldest;
}

} // namespace tandrel
