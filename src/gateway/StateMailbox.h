#pragma once
// Received datagrams that carry screen states, waiting for the thread that decodes them. Each
// sender keeps one datagram of each command waiting, its newest, so that a state never waits
// behind older ones, a flood collapses to one datagram per sender, and what is decoded is always
// what the sender last said. The followed sender (the controller whose states the player takes)
// is served first; the others in turn, by when their waiting datagram first arrived. Bounded by
// senders: when full, a newcomer is dropped, unless it is the followed sender, which takes the
// place of the stranger that arrived last. Safe from any thread.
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

    explicit StateMailbox(std::size_t senders) : senders_(senders) {}

    // False when the datagram was dropped; true when it waits (in the place of the sender's older
    // one of the same command, if any).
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
        Bytes datagram;
    };
    std::deque<Slot>::iterator next();
    void updateFollowedWaiting();

    const std::size_t senders_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Slot> slots_;
    std::optional<Recipient> followed_;
    std::atomic<bool> followedWaiting_ = false;
    bool closed_ = false;
};

} // namespace tandrel
