#include "gateway/ReceiveQueue.h"

#include <algorithm>

namespace tandrel {

ReceiveQueue::Outcome ReceiveQueue::push(ReceivedMessage received, bool known) {
    std::lock_guard lock(mutex_);
    const std::size_t size = received.message.decodedSize;
    Outcome outcome;
    while (!fits(size)) {
        if (size > maximumBytes_)
            return refuse(received.sender, outcome);
        // A sender that is to give way and holds messages gives up its oldest: its newest says
        // what the older ones would have (a controller's states build on those it sent before).
        auto yielding = yieldingSender(received.sender, known);
        if (!yielding && shares_.contains(received.sender))
            yielding = received.sender;
        if (!yielding)
            return refuse(received.sender, outcome);
        ++dropped_;
        dropOldest(*yielding);
        outcome.droppedFrom = *yielding;
    }
    outcome.queued = true;
    outcome.first = messages_.empty();
    bytes_ += size;
    Share& share = shares_[received.sender];
    ++share.messages;
    share.known = known;
    messages_.push_back(std::move(received));
    return outcome;
}

bool ReceiveQueue::fits(std::size_t bytes) const {
    return messages_.size() < maximumMessages_ && bytes_ + bytes <= maximumBytes_;
}

std::optional<Recipient> ReceiveQueue::yieldingSender(const Recipient& sender, bool known) const {
    const auto held = shares_.find(sender);
    const std::size_t newcomerHolds = held == shares_.end() ? 0 : held->second.messages;
    // Strangers give way first; among peers of one kind, the one holding the most.
    const auto heaviest = std::min_element(shares_.begin(), shares_.end(), [](const auto& a, const auto& b) {
        if (a.second.known != b.second.known)
            return !a.second.known;
        return a.second.messages > b.second.messages;
    });
    if (heaviest == shares_.end() || heaviest->first == sender)
        return std::nullopt;
    if (heaviest->second.known != known)
        return known ? std::optional(heaviest->first) : std::nullopt;
    // Taking one of its places must leave it at least as many as the newcomer then holds.
    if (heaviest->second.messages < newcomerHolds + 2)
        return std::nullopt;
    return heaviest->first;
}

ReceiveQueue::Outcome ReceiveQueue::refuse(const Recipient& sender, Outcome outcome) {
    ++dropped_;
    outcome.droppedFrom = sender;
    return outcome;
}

void ReceiveQueue::dropOldest(const Recipient& sender) {
    auto oldest = std::find_if(messages_.begin(), messages_.end(),
                               [&](const ReceivedMessage& queued) { return queued.sender == sender; });
    bytes_ -= oldest->message.decodedSize;
    messages_.erase(oldest);
    auto share = shares_.find(sender);
    if (--share->second.messages == 0)
        shares_.erase(share);
}

std::vector<ReceivedMessage> ReceiveQueue::takeAll() {
    std::lock_guard lock(mutex_);
    bytes_ = 0;
    dropped_ = 0;
    shares_.clear();
    return std::exchange(messages_, {});
}

std::size_t ReceiveQueue::count() const {
    std::lock_guard lock(mutex_);
    return messages_.size();
}

bool ReceiveQueue::holds(const Recipient& sender) const {
    std::lock_guard lock(mutex_);
    return shares_.contains(sender);
}

std::size_t ReceiveQueue::droppedCount() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

} // namespace tandrel
