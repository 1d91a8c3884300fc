#pragma once
// The connections waiting for a request with nothing of it come yet (new, or kept alive after an
// answer), oldest first: when the server has no place left, the oldest of them is closed to make room
// for a newcomer, which would otherwise be refused while they hold places doing nothing. A client of
// a kept-alive connection expects it may be closed while idle, and asks again on a new one.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace tandrel {

class HTTPConnection;

class HTTPIdleConnections {
public:
    using Place = std::uint64_t;
    // Counts the connection idle from now; the place withdraws it.
    Place add(std::weak_ptr<HTTPConnection> connection);
    void remove(Place place);
    // Withdraws and answers the connection idle longest; none when none is.
    std::weak_ptr<HTTPConnection> takeOldest();

private:
    std::mutex mutex_;
    Place next_ = 1;
    std::map<Place, std::weak_ptr<HTTPConnection>> idle_;
};

} // namespace tandrel
