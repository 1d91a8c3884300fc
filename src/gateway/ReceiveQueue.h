#pragma once
// Received messages waiting for the main thread, bounded by count and by the size of their decoded
// records, so that a flood cannot exhaust memory while the main thread is busy. Safe from any thread.
#include "gateway/wire/GTandrelMessage.h"
#include "gateway/wire/Recipient.h"

#include <cstddef>
#include <mutex>
#include <vector>

namespace tandrel {

struct ReceivedMessage {
    GTandrelMessage message;
    Recipient sender;
};

class ReceiveQueue {
public:
    enum class Outcome {
        queuedFirst, // the queue was empty: whoever drains it must be told
        queued,
        dropped, // full
    };

    ReceiveQueue(std::size_t maximumMessages, std::size_t maximumBytes)
        : maximumMessages_(maximumMessages), maximumBytes_(maximumBytes) {}

    Outcome push(ReceivedMessage received);
    // Everything queued, in arrival order; the queue is empty afterwards.
    std::vector<ReceivedMessage> takeAll();
    std::size_t count() const;
    // Messages dropped since the last takeAll.
    std::size_t droppedCount() const;

private:
    const std::size_t maximumMessages_;
    const std::size_t maximumBytes_;
    mutable std::mutex mutex_;
    std::vector<ReceivedMessage> messages_;
    std::size_t bytes_ = 0;
    std::size_t dropped_ = 0;
};

} // namespace tandrel
