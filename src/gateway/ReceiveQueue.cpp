#include "gateway/ReceiveQueue.h"

namespace tandrel {

ReceiveQueue::Outcome ReceiveQueue::push(ReceivedMessage received) {
    std::lock_guard lock(mutex_);
    std::size_t size = received.message.decodedSize;
    if (messages_.size() >= maximumMessages_ || bytes_ + size > maximumBytes_) {
        ++dropped_;
        return Outcome::dropped;
    }
    bool wasEmpty = messages_.empty();
    bytes_ += size;
    messages_.push_back(std::move(received));
    return wasEmpty ? Outcome::queuedFirst : Outcome::queued;
}

std::vector<ReceivedMessage> ReceiveQueue::takeAll() {
    std::lock_guard lock(mutex_);
    bytes_ = 0;
    dropped_ = 0;
    return std::exchange(messages_, {});
}

std::size_t ReceiveQueue::count() const {
    std::lock_guard lock(mutex_);
    return messages_.size();
}

std::size_t ReceiveQueue::droppedCount() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

} // namespace tandrel
