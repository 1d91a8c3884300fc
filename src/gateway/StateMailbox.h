#pragma once
// Received datagrams waiting for the thread that decodes them. Each sender keeps its few newest
// datagrams of each command waiting, so that a message never waits behind more than a few of its
// sender's own, a flood collapses to a few datagrams per sender, and a burst of an honest
// controller's states (one per group of screens) is kept whole. The followed sender (the controller
// whose states the player takes) is served first; then, of the others, the one that has cost least
// to decode lately (ties in turn, one datagram each), so that a cheap newcomer, such
// as a controller not followed yet, waits for no stranger that has cost more. Bounded by senders:
// when full, a newcomer takes the place of the stranger that has cost most, if that one has cost
// more (the followed sender always does, unless only its own datagrams wait); else it is dropped.
// Strangers sending each datagram from a fresh source keep the box full of senders that have cost
// nothing, and a newcomer tying with them would wait behind them all or never get in, where an honest
// controller repeats its state until it is taken: a sender turned away is remembered, and a sender
// that sends again (turned away, or while it waits) counts, among those that have cost as little,
// before any that never came back, once until it is decoded (of those that came back, the first to
// come back goes first). Safe from any thread.
#include "gateway/wire/PayloadCoding.h"
#include "gateway/wire/Recipient.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace tandrel {

class StateMailbox {
public:
    struct Letter {
        Bytes datagram;
        Recipient sender;
    };
    // What a sender's datagrams have cost lately; called with the box's lock held.
    using CostOf = std::function<double(const Recipient&)>;

    // `senders`: senders with datagrams waiting at most; `perSender`: datagrams of one sender and
    // command waiting at most, the oldest dropped for a newer one. Without `costOf`, the senders
    // take turns in the order they arrived.
    StateMailbox(std::size_t senders, std::size_t perSender, CostOf costOf = {})
        : senders_(senders), perSender_(perSender), costOf_(std::move(costOf)) {}

    // False when the datagram was dropped; true when it waits (perhaps in the place of the
    // sender's oldest of the same command).
    bool put(Bytes datagram, std::string_view command, const Recipient& sender);
    // Waits for the next letter; none once closed.
    std::optional<Letter> take();
    // Closes: take() returns none from now on, and what waits is dropped.
    void close();

    void follow(const Recipient& sender);
    bool isFollowed(const Recipient& sender) const;
    // Whether `sender` is on the followed sender's host, at its port or another (the same controller
    // restarted there).
    bool isOnFollowedHost(const Recipient& sender) const;
    std::optional<Recipient> followed() const;
    // Set while a datagram of the followed sender waits: a decode for anyone else is to give way.
    const std::atomic<bool>& followedWaiting() const { return followedWaiting_; }
    std::size_t waiting() const;
    // Senders turned away from a full box remembered at most; past it, the first turned away are
    // forgotten first.
    static constexpr std::size_t turnedAwayRemembered = 4096;
    std::size_t rememberedTurnedAway() const;

private:
    // When a sender came back (was turned away, or sent again while it waited), in the order they
    // did; `never` for one that has not come back since it was last decoded.
    using Order = std::uint64_t;
    static constexpr Order never = std::numeric_limits<Order>::max();
    struct Slot {
        Recipient sender;
        std::string command;
        std::deque<Bytes> datagrams;
        Order cameBack = never;
    };
    // Where a sender waits its turn: what it has cost, then whether (and how early) it came back.
    using Rank = std::pair<double, Order>;
    double costOf(const Recipient& sender) const { return costOf_ ? costOf_(sender) : 0; }
    Rank rankOf(const Slot& slot) const { return {costOf(slot.sender), slot.cameBack}; }
    std::deque<Slot>::iterator next();
    // The stranger to give way to `newcomer`, ranked `rank`, in a full box, if any.
    std::deque<Slot>::iterator givesWayTo(const Recipient& newcomer, const Rank& rank);
    Order turnedAwayAt(const Recipient& sender) const;
    void rememberTurnedAway(const Recipient& sender);
    void forgetTurnedAway(const Recipient& sender);
    void updateFollowedWaiting();

    const std::size_t senders_;
    const std::size_t perSender_;
    const CostOf costOf_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Slot> slots_;
    std::unordered_map<Recipient, Order> turnedAway_;
    std::map<Order, Recipient> turnedAwayInOrder_;
    Order nextOrder_ = 0;
    std::optional<Recipient> followed_;
    std::atomic<bool> followedWaiting_ = false;
    bool closed_ = false;
};

} // namespace tandrel
