#include "gateway/StateMailbox.h"

#include <algorithm>

namespace tandrel {

bool StateMailbox::put(Bytes datagram, std::string_view command, const Recipient& sender) {
    std::lock_guard lock(mutex_);
    if (closed_)
        return false;
    auto same = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& slot) {
        return slot.sender == sender && slot.command == command;
    });
    if (same != slots_.end()) {
        if (same->cameBack == never)
            same->cameBack = nextOrder_++;
        same->datagrams.push_back(std::move(datagram));
        if (same->datagrams.size() > perSender_)
            same->datagrams.pop_front();
        return true;
    }
    const Order turnedAway = turnedAwayAt(sender);
    if (slots_.size() >= senders_) {
        auto stranger = givesWayTo(sender, {costOf(sender), turnedAway});
        if (stranger == slots_.end()) {
            rememberTurnedAway(sender);
            return false;
        }
        rememberTurnedAway(stranger->sender);
        slots_.erase(stranger);
    }
    forgetTurnedAway(sender);
    slots_.push_back({sender, std::string(command), {}, turnedAway});
    slots_.back().datagrams.push_back(std::move(datagram));
    updateFollowedWaiting();
    changed_.notify_one();
    return true;
}

std::deque<StateMailbox::Slot>::iterator StateMailbox::givesWayTo(const Recipient& newcomer,
                                                                  const Rank& rank) {
    // Of equally ranked strangers, the one that arrived last.
    auto costliest = slots_.end();
    Rank most;
    for (auto slot = slots_.begin(); slot != slots_.end(); ++slot) {
        if (slot->sender == followed_)
            continue;
        const Rank ranked = rankOf(*slot);
        if (costliest == slots_.end() || ranked >= most) {
            costliest = slot;
            most = ranked;
        }
    }
    if (costliest == slots_.end() || (followed_ != newcomer && rank >= most))
        return slots_.end();
    return costliest;
}

StateMailbox::Order StateMailbox::turnedAwayAt(const Recipient& sender) const {
    auto found = turnedAway_.find(sender);
    return found == turnedAway_.end() ? never : found->second;
}

void StateMailbox::rememberTurnedAway(const Recipient& sender) {
    if (turnedAway_.contains(sender))
        return;
    if (turnedAway_.size() >= turnedAwayRemembered) {
        turnedAway_.erase(turnedAwayInOrder_.begin()->second);
        turnedAwayInOrder_.erase(turnedAwayInOrder_.begin());
    }
    turnedAway_.emplace(sender, nextOrder_);
    turnedAwayInOrder_.emplace(nextOrder_++, sender);
}

void StateMailbox::forgetTurnedAway(const Recipient& sender) {
    auto found = turnedAway_.find(sender);
    if (found == turnedAway_.end())
        return;
    turnedAwayInOrder_.erase(found->second);
    turnedAway_.erase(found);
}

std::deque<StateMailbox::Slot>::iterator StateMailbox::next() {
    auto followed = std::find_if(slots_.begin(), slots_.end(),
                                 [&](const Slot& slot) { return slot.sender == followed_; });
    if (followed != slots_.end())
        return followed;
    // Of equally ranked senders, the one whose turn came first.
    auto cheapest = slots_.begin();
    Rank least = rankOf(*cheapest);
    for (auto slot = std::next(slots_.begin()); slot != slots_.end(); ++slot) {
        const Rank ranked = rankOf(*slot);
        if (ranked < least) {
            cheapest = slot;
            least = ranked;
        }
    }
    return cheapest;
}

std::optional<StateMailbox::Letter> StateMailbox::take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || !slots_.empty(); });
    if (closed_)
        return std::nullopt;
    auto slot = next();
    Letter letter{std::move(slot->datagrams.front()), slot->sender};
    slot->datagrams.pop_front();
    Slot rest = std::move(*slot);
    rest.cameBack = never;
    slots_.erase(slot);
    // A sender with more waiting goes to the back: the others each have their turn first.
    if (!rest.datagrams.empty())
        slots_.push_back(std::move(rest));
    updateFollowedWaiting();
    return letter;
}

void StateMailbox::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    slots_.clear();
    changed_.notify_all();
}

void StateMailbox::follow(const Recipient& sender) {
    std::lock_guard lock(mutex_);
    followed_ = sender;
    updateFollowedWaiting();
}

bool StateMailbox::isFollowed(const Recipient& sender) const {
    std::lock_guard lock(mutex_);
    return followed_ == sender;
}

bool StateMailbox::isOnFollowedHost(const Recipient& sender) const {
    std::lock_guard lock(mutex_);
    return followed_ && followed_->address() == sender.address();
}

std::optional<Recipient> StateMailbox::followed() const {
    std::lock_guard lock(mutex_);
    return followed_;
}

std::size_t StateMailbox::waiting() const {
    std::lock_guard lock(mutex_);
    return slots_.size();
}

std::size_t StateMailbox::rememberedTurnedAway() const {
    std::lock_guard lock(mutex_);
    return turnedAway_.size();
}

void StateMailbox::updateFollowedWaiting() {
    followedWaiting_ =
        std::any_of(slots_.begin(), slots_.end(), [&](const Slot& slot) { return slot.sender == followed_; });
}

} // namespace tandrel
