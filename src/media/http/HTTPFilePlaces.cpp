/*
 * Counts places held in total and per address under one mutex. take grants a place at once, and
 * queue parks a callback keyed in arrival order. Every Place's deleter calls giveBack, which, like
 * setBound, passes the lock to serveWaiters; that hands freed places to the oldest eligible
 * waiters and runs their callbacks unlocked.
 */
#include "media/http/HTTPFilePlaces.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace tandrel {

namespace {
std::size_t shareOf(std::size_t bound) {
    // Half the bound, at least 1: a bound of 5 gives each address 2 places, and a bound of 1 gives
    // 1.
    return std::max<std::size_t>(1, bound / 2);
}
} // namespace

HTTPFilePlaces::HTTPFilePlaces(std::size_t bound) : bound_(bound) {}

void HTTPFilePlaces::setBound(std::size_t bound) {
    std::unique_lock lock(mutex_);
    bound_ = bound;
    serveWaiters(std::move(lock));
}

bool HTTPFilePlaces::underShare(const std::string& address) const {
    const auto found = heldBy_.find(address);
    return found == heldBy_.end() || found->second < shareOf(bound_);
}

HTTPFilePlaces::Place HTTPFilePlaces::count(const std::string& address) {
    ++held_;
    ++heldBy_[address];
    // The deleter keeps its own copy of the address, so the release lowers that address's count.
    return Place(this, [address](HTTPFilePlaces* places) { places->giveBack(address); });
}

HTTPFilePlaces::Place HTTPFilePlaces::take(const std::string& address) {
    std::lock_guard lock(mutex_);
    if (held_ >= bound_ || !underShare(address))
        return nullptr;
    return count(address);
}

HTTPFilePlaces::Ticket HTTPFilePlaces::queue(const std::string& address, Granted granted) {
    std::lock_guard lock(mutex_);
    // Keys only grow, so the ordered map yields the oldest waiter first; a ticket whose waiter was
    // already served erases nothing.
    const auto key = nextWaiter_++;
    waiters_.emplace(key, Waiter{address, std::move(granted)});
    return Ticket(this, [key](HTTPFilePlaces* places) {
        std::lock_guard withdrawn(places->mutex_);
        places->waiters_.erase(key);
    });
}

HTTPFilePlaces::Wanted HTTPFilePlaces::wanted() const {
    std::lock_guard lock(mutex_);
    Wanted wanted;
    for (const auto& [key, waiter] : waiters_) {
        if (underShare(waiter.address))
            return {true, {}};
        wanted.from.insert(waiter.address);
    }
    return wanted;
}

std::size_t HTTPFilePlaces::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

void HTTPFilePlaces::giveBack(const std::string& address) {
    std::unique_lock lock(mutex_);
    --held_;
    if (auto found = heldBy_.find(address); found != heldBy_.end() && --found->second == 0)
        heldBy_.erase(found);
    serveWaiters(std::move(lock));
}

void HTTPFilePlaces::serveWaiters(std::unique_lock<std::mutex> lock) {
    std::vector<std::pair<Granted, Place>> served;
    // A waiter at its share is skipped but keeps its spot, so one of another address behind it may
    // be served; the loop stops once the bound is reached.
    for (auto waiter = waiters_.begin(); waiter != waiters_.end() && held_ < bound_;) {
        if (!underShare(waiter->second.address)) {
            ++waiter;
            continue;
        }
        auto place = count(waiter->second.address);
        served.emplace_back(std::move(waiter->second.granted), std::move(place));
        waiter = waiters_.erase(waiter);
    }
    lock.unlock();
    // A waiter that has gone meanwhile drops its place, which goes on to the next.
    for (auto& [granted, place] : served)
        granted(std::move(place));
}

} // namespace tandrel
