#pragma once
// Connections that hold a place doing nothing, oldest first, in lists of their own: those that owe
// nothing (kept alive after an answer, or closing after one), those waiting for their first request or
// the rest of a head (counted from when they began to wait), and file answers whose clients have stopped
// taking them. When the server has no place left, or a client address has its share, one of them is
// closed to make room for a newcomer, which would otherwise be refused while they hold places doing
// nothing. A client of a kept-alive connection expects it may be closed while idle, and asks again on a
// new one.
//
// The rule of who gives way (HTTPServer's takeGivingWay): what owes nothing first, then what has sent
// nothing, then a head in flight, each the one waiting longest first; last, of the file answers waiting
// in line for a place, the one that joined the line last (furthest from a place, and as young as
// strangers that come back at once), so that answers waiting for files never hold every connection's
// place. A connection that has sent nothing
// outranks none, however young: strangers that connect and send nothing, and come back whenever closed,
// keep no newcomer out and no head in flight from its end; a newcomer waits only behind what strangers
// send. A file answer gives way only once its client has acknowledged nothing of it over the stall time
// (HTTPFileTransfer::giveUp), never for having had no room in its socket: one being read, however slowly
// and with however much left unsent, is never cut for a stranger.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tandrel {

class HTTPConnection;
class HTTPFileTransfer;

template <typename Held> class HTTPIdleList {
public:
    using Place = std::uint64_t;

    // Counts `held` idle from now, after those added before it; the place withdraws it.
    Place add(Held held) {
        std::lock_guard lock(mutex_);
        const Place place = next_++;
        idle_.emplace(place, std::move(held));
        return place;
    }

    void remove(Place place) {
        std::lock_guard lock(mutex_);
        idle_.erase(place);
    }

    // Withdraws and answers what has been idle longest; none when nothing is.
    std::optional<Held> takeOldest() {
        return takeOldestWhere([](const Held&) { return true; });
    }

    // Withdraws and answers the oldest for which `chosen` holds (asked with the list held, oldest
    // first); none when it holds for none.
    template <typename Predicate> std::optional<Held> takeOldestWhere(Predicate chosen) {
        std::lock_guard lock(mutex_);
        for (auto entry = idle_.begin(); entry != idle_.end(); ++entry) {
            if (!chosen(entry->second))
                continue;
            auto oldest = std::move(entry->second);
            idle_.erase(entry);
            return oldest;
        }
        return std::nullopt;
    }

    // Withdraws and answers the newest for which `chosen` holds (asked newest first); none when it holds
    // for none.
    template <typename Predicate> std::optional<Held> takeNewestWhere(Predicate chosen) {
        std::lock_guard lock(mutex_);
        for (auto entry = idle_.rbegin(); entry != idle_.rend(); ++entry) {
            if (!chosen(entry->second))
                continue;
            auto newest = std::move(entry->second);
            idle_.erase(std::next(entry).base());
            return newest;
        }
        return std::nullopt;
    }

    // Visits each, oldest first, with the list held.
    template <typename Visit> void each(Visit visit) {
        std::lock_guard lock(mutex_);
        for (auto& entry : idle_)
            visit(entry.second);
    }

private:
    std::mutex mutex_;
    Place next_ = 1;
    std::map<Place, Held> idle_;
};

using HTTPIdleConnections = HTTPIdleList<std::weak_ptr<HTTPConnection>>;

// A file answer waiting for room in its client's socket, the transfer it would give up, and its client's
// address (whose share of the file places it holds).
struct HTTPStalledAnswer {
    std::weak_ptr<HTTPConnection> connection;
    std::weak_ptr<HTTPFileTransfer> transfer;
    std::string address;
};
using HTTPStalledAnswers = HTTPIdleList<HTTPStalledAnswer>;

// A file answer waiting for a place among the files (see HTTPFilePlaces), until when it waits.
struct HTTPPlaceWaiter {
    std::weak_ptr<HTTPConnection> connection;
    std::chrono::steady_clock::time_point until;
};
using HTTPPlaceWaiters = HTTPIdleList<HTTPPlaceWaiter>;

} // namespace tandrel
