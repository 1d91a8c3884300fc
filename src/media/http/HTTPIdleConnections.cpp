#include "media/http/HTTPIdleConnections.h"

namespace tandrel {

HTTPIdleConnections::Place HTTPIdleConnections::add(std::weak_ptr<HTTPConnection> connection) {
    std::lock_guard lock(mutex_);
    const Place place = next_++;
    idle_.emplace(place, std::move(connection));
    return place;
}

void HTTPIdleConnections::remove(Place place) {
    std::lock_guard lock(mutex_);
    idle_.erase(place);
}

std::weak_ptr<HTTPConnection> HTTPIdleConnections::takeOldest() {
    std::lock_guard lock(mutex_);
    if (idle_.empty())
        return {};
    auto oldest = std::move(idle_.begin()->second);
    idle_.erase(idle_.begin());
    return oldest;
}

} // namespace tandrel
