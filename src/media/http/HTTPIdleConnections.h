#pragma once
// Connections that hold a place doing nothing, oldest first, in lists of their own: those that owe
// nothing (kept alive after an answer, or closing after one), those waiting for their first request or
// the rest of a head (counted from when they began to wait), and file answers whose clients have stopped
// taking them. When the server has no place left, the oldest of them is closed to make room for a
// newcomer, which would otherwise be refused while they hold places doing nothing. A client of a
// kept-alive connection expects it may be closed while idle, and asks again on a new one.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace tandrel {

class HTTPConnection;
class HTTPFileTransfer;

template <typename Held> class HTTPIdleList {
public:
    using Clock = std::chrono::steady_clock;
    using Place = std::uint64_t;

    // Counts `held` idle from `since` (added in that order); the place withdraws it.
    Place add(Held held, Clock::time_point since = {}) {
        std::lock_guard lock(mutex_);
        const Place place = next_++;
        idle_.emplace(place, Idle{std::move(held), since});
        return place;
    }

    void remove(Place place) {
        std::lock_guard lock(mutex_);
        idle_.erase(place);
    }

    // Withdraws and answers what has been idle longest, if it has been idle since `before` at the
    // latest; none when none has.
    std::optional<Held> takeOldest(Clock::time_point before = Clock::time_point::max()) {
        return takeOldest(before, [](const Held&) { return false; });
    }

    // The same, or else the oldest of those for which `givesWayAnyway` holds (asked with the list held).
    template <typename Predicate>
    std::optional<Held> takeOldest(Clock::time_point before, Predicate givesWayAnyway) {
        std::lock_guard lock(mutex_);
        for (auto entry = idle_.begin(); entry != idle_.end(); ++entry) {
            if (entry->second.since > before && !givesWayAnyway(entry->second.held))
                continue;
            auto oldest = std::move(entry->second.held);
            idle_.erase(entry);
            return oldest;
        }
        return std::nullopt;
    }

private:
    struct Idle {
        Held held;
        Clock::time_point since;
    };
    std::mutex mutex_;
    Place next_ = 1;
    std::map<Place, Idle> idle_;
};

using HTTPIdleConnections = HTTPIdleList<std::weak_ptr<HTTPConnection>>;

// A file answer waiting for room in its client's socket, and the transfer it would give up.
struct HTTPStalledAnswer {
    std::weak_ptr<HTTPConnection> connection;
    std::weak_ptr<HTTPFileTransfer> transfer;
};
using HTTPStalledAnswers = HTTPIdleList<HTTPStalledAnswer>;

} // namespace tandrel
