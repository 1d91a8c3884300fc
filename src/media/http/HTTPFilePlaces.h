#pragma once
// The places among the files the process's answers send at once (their number is the files' share of
// HTTPDescriptorShare), each client address's share of them, and the answers waiting for one.
//
// The rule: a place given back goes to the answer waiting longest among those it may go to (whose
// address is under its share, or is the address that gave it back), never to one that asks after
// them, so that clients that come back at once whenever cut queue behind a download that waits: its
// wait is bounded by the places ahead of it, not by how often they come back. A free place is taken at
// once only while no waiter can take it. An address holds half the places at most, so that no address
// takes them all; past its share its answers wait for one of its own to end or give way.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace tandrel {

class HTTPFilePlaces {
public:
    // Held until its last copy goes, which gives it back.
    using Place = std::shared_ptr<const void>;
    // A place in the queue; letting it go withdraws it.
    using Ticket = std::shared_ptr<const void>;
    using Granted = std::function<void(Place)>;

    explicit HTTPFilePlaces(std::size_t bound = 0);
    // Waiters that the new bound has room for get their places.
    void setBound(std::size_t bound);

    // A place for an answer to the address; none when none is free for it.
    Place take(const std::string& address);
    // Queues the address's answer for a place: `granted` gets it as one is given back (on the thread
    // that gives it back, never within this call), and never once the ticket has gone.
    Ticket queue(const std::string& address, Granted granted);
    // Which addresses' places would go to a waiter now, were they given back: any, while a waiter is
    // under its address's share; else those of the waiters (each at its share).
    struct Wanted {
        bool fromAny = false;
        std::unordered_set<std::string> from;
        bool operator()(const std::string& address) const { return fromAny || from.contains(address); }
    };
    Wanted wanted() const;

    std::size_t held() const;

private:
    struct Waiter {
        std::string address;
        Granted granted;
    };

    bool underShare(const std::string& address) const;
    Place count(const std::string& address);
    void giveBack(const std::string& address);
    // Hands the free places to the first waiters that may take them, outside the lock.
    void serveWaiters(std::unique_lock<std::mutex> lock);

    mutable std::mutex mutex_;
    std::size_t bound_;
    std::size_t held_ = 0;
    std::unordered_map<std::string, std::size_t> heldBy_;
    std::uint64_t nextWaiter_ = 1;
    std::map<std::uint64_t, Waiter> waiters_;
};

} // namespace tandrel
