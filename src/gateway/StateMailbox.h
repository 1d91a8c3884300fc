#pragma once
// Received datagrams that carry screen states, waiting for the thread that decodes them. Each
// sender keeps its few newest datagrams of each command waiting, so that a state never waits
// behind more than a few of its sender's own, a flood collapses to a few datagrams per sender, and
// a burst of an honest controller's states (one per group of screens) is kept whole. The followed
// sender (the controller whose states the player takes) is served first; the others in turn, one
// datagram each. Bounded by senders: when full, a newcomer is dropped, unless it is the followed
// sender, which takes the place of the stranger that arrived last (and is dropped too when none
// waits). Safe from any thread.
#include "gateway/wire/PayloadCoding.h"
#include "gateway/wire/Recipient.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tandrel {

class StateMailbox {
public:
    struct Letter {
        Bytes datagram;
        Recipient sender;
    };

    // `senders`: senders with datagrams waiting at most; `perSender`: datagrams of one sender and
    // command waiting at most, the oldest dropped for a newer one.
    StateMailbox(std::size_t senders, std::size_t perSender) : senders_(senders), perSender_(perSender) {}

    // False when the datagram was dropped; true when it waits (perhaps in the place of the
    // sender's oldest of the same command).
    bool put(Bytes datagram, std::string_view command, const Recipient& sender);
    // Waits for the next letter; none once closed.
    std::optional<Letter> take();
    // Closes: take() returns none from now on, and what waits is dropped.
    void close();

    void follow(const Recipient& sender);
    bool isFollowed(const Recipient& sender) const;
    // Set while a datagram of the followed sender waits: a decode for anyone else is to give way.
    const std::atomic<bool>& followedWaiting() const { return followedWaiting_; }
    std::size_t waiting() const;

private:
    struct Slot {
        Recipient sender;
        std::string command;
        std::deque<Bytes> datagrams;
    };
    std::deque<Slot>::iterator next();
    void updateFollowedWaiting();

    const std::size_t senders_;
    const std::size_t perSender_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Slot> slots_;
    std::optional<Recipient> followed_;
    std::atomic<bool> followedWaiting_ = false;
    bool closed_ = false;
};

} // namespace tandrel
