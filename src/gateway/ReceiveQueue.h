#pragma once
// Received messages waiting for the main thread, bounded by count and by the size of their decoded
// records, so that a flood cannot exhaust memory while the main thread is busy. When it is full
// the sender that holds the most gives way, not the one arriving: a known peer (a subscribed
// controller) takes the place of a stranger's message, and among peers of one kind a sender
// holding fewer messages takes the place of the one holding the most. A flood from one port, or
// from many strangers, thus cannot keep a controller's states out. A sender that gives way loses
// its oldest message, never its newest: a controller's newest state carries all it has not yet
// seen taken, so it is the one that must reach the main thread. Safe from any thread.
#include "gateway/wire/GTandrelMessage.h"
#include "gateway/wire/Recipient.h"
#include "gateway/wire/StrangersWork.h"

#include <cstddef>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tandrel {

struct ReceivedMessage {
    GTandrelMessage message;
    Recipient sender;
    Carrier carrier = Carrier::datagram;
};

class ReceiveQueue {
public:
    struct Outcome {
        bool queued = false; // false: this message was dropped
        bool first = false;  // the queue was empty: whoever drains it must be told
        // The sender one of whose messages was dropped to keep the bounds (this one's or another's).
        std::optional<Recipient> droppedFrom;
    };

    ReceiveQueue(std::size_t maximumMessages, std::size_t maximumBytes)
        : maximumMessages_(maximumMessages), maximumBytes_(maximumBytes) {}

    // `known`: the sender is a peer this node knows (it has a say before strangers).
    Outcome push(ReceivedMessage received, bool known = false);
    // Everything queued, in arrival order; the queue is empty afterwards.
    std::vector<ReceivedMessage> takeAll();
    std::size_t count() const;
    // Whether a message of `sender` waits.
    bool holds(const Recipient& sender) const;
    // Messages dropped since the last takeAll.
    std::size_t droppedCount() const;

private:
    struct Share {
        std::size_t messages = 0;
        bool known = false;
    };
    bool fits(std::size_t bytes) const;
    // The sender whose oldest message is to make room for one from `sender`; none when the newcomer
    // is the one to give way.
    std::optional<Recipient> yieldingSender(const Recipient& sender, bool known) const;
    void dropOldest(const Recipient& sender);
    // Drops the arriving message of `sender`.
    Outcome refuse(const Recipient& sender, Outcome outcome);

    const std::size_t maximumMessages_;
    const std::size_t maximumBytes_;
    mutable std::mutex mutex_;
    std::vector<ReceivedMessage> messages_;
    std::unordered_map<Recipient, Share> shares_;
    std::size_t bytes_ = 0;
    std::size_t dropped_ = 0;
};

} // namespace tandrel
