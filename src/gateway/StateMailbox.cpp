/*
 * Keeps received datagrams in slots, one per sender and command, each holding that pair's newest
 * perSender_ letters, with at most senders_ slots. A ticket per sender counts its sends since its
 * last decode and fixes its order. A ticket whose sender has no slot lives on in remembered_,
 * keyed by its last send, until it is pushed out or silent too long. put fills or adds a slot and
 * may evict the worst-ranked stranger. take serves the followed sender first, else the lowest
 * Rank, and moves any remainder to the back.
 */
#include "gateway/StateMailbox.h"

#include "model/foundation/HostClock.h"

#include <algorithm>

namespace tandrel {

bool StateMailbox::put(Bytes datagram, std::string_view command, const Recipient& sender) {
    std::lock_guard lock(mutex_);
    if (closed_)
        return false;
    const auto now = hostClock().now();
    // Runs before countSend, so a sender silent too long is counted afresh rather than from its
    // stored-up sends.
    forgetSilent(now);
    Ticket& ticket = countSend(sender, now);
    auto same = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& slot) {
        return slot.sender == sender && slot.command == command;
    });
    // An existing slot for this sender and command takes the letter, and past perSender_ the
    // oldest is dropped. No wake is needed, because slots_ was already non-empty.
    if (same != slots_.end()) {
        same->letters.push_back({std::move(datagram), sender, now});
        if (same->letters.size() > perSender_)
            same->letters.pop_front();
        return true;
    }
    if (slots_.size() >= senders_) {
        auto stranger = givesWayTo(sender, rankOf(sender, ticket));
        if (stranger == slots_.end()) {
            if (ticket.waitingCommands == 0)
                remember(sender, ticket); // may forget it at once: the reference is not used again
            return false;
        }
        const Recipient gone = stranger->sender;
        slots_.erase(stranger);
        leaveSlot(gone);
    }
    // waitingCommands stays equal to the sender's number of slots; take and leaveSlot decrement
    // it.
    ++ticket.waitingCommands;
    slots_.push_back({sender, std::string(command), {}});
    slots_.back().letters.push_back({std::move(datagram), sender, now});
    updateFollowedWaiting();
    changed_.notify_one();
    return true;
}

StateMailbox::Ticket& StateMailbox::countSend(const Recipient& sender, std::chrono::nanoseconds now) {
    auto [found, added] = tickets_.try_emplace(sender);
    Ticket& ticket = found->second;
    // A remembered ticket leaves remembered_ before `last` changes, since remembered_ is keyed by
    // it. The returned ticket is therefore never in remembered_, and later trimming in put cannot
    // erase it.
    if (added)
        ticket.first = nextOrder_++;
    else if (ticket.waitingCommands == 0)
        unremember(ticket);
    ++ticket.sends;
    ticket.last = nextOrder_++;
    ticket.lastAt = now;
    return ticket;
}

void StateMailbox::remember(const Recipient& sender, const Ticket& ticket) {
    remembered_.emplace(ticket.last, sender);
    // remembered_ is ordered by last send, so the trim drops the sender silent longest.
    while (remembered_.size() > turnedAwayRemembered) {
        auto forgotten = remembered_.begin();
        tickets_.erase(forgotten->second);
        remembered_.erase(forgotten);
    }
}

void StateMailbox::unremember(const Ticket& ticket) {
    remembered_.erase(ticket.last);
}

void StateMailbox::forgetSilent(std::chrono::nanoseconds now) {
    // By their last send, so the silent longest come first.
    while (!remembered_.empty()) {
        auto oldest = remembered_.begin();
        auto ticket = tickets_.find(oldest->second);
        // For example, with lastAt at 6 s and now at 12 s, 6 s of silence is not below 5 s, so
        // that ticket goes. The first ticket within 5 s ends the scan, because every later one
        // sent later.
        if (now - ticket->second.lastAt < turnedAwayForgottenAfter)
            return;
        tickets_.erase(ticket);
        remembered_.erase(oldest);
    }
}

void StateMailbox::leaveSlot(const Recipient& sender) {
    Ticket& ticket = tickets_.at(sender);
    if (--ticket.waitingCommands == 0)
        remember(sender, ticket);
}

StateMailbox::Rank StateMailbox::rankOf(const Recipient& sender, const Ticket& ticket) const {
    // Only the address is compared, so the followed sender ranks first at any port.
    const bool onFollowedHost = followed_ && followed_->address() == sender.address();
    const Standing standing = standingOf_ ? standingOf_(sender) : Standing::owesNothing;
    // Sends are capped and negated, so 5 sends give -3 and 1 gives -1, and the frequent sender
    // sorts first. `first` breaks ties in favour of the earliest send.
    return {!onFollowedHost, standing, -std::int64_t(std::min(ticket.sends, sendsCounted)), ticket.first};
}

std::deque<StateMailbox::Slot>::iterator StateMailbox::givesWayTo(const Recipient& newcomer,
                                                                  const Rank& rank) {
    // Of one sender's commands, the one that arrived last.
    auto last = slots_.end();
    Rank most;
    for (auto slot = slots_.begin(); slot != slots_.end(); ++slot) {
        if (slot->sender == followed_)
            continue;
        const Rank ranked = rankOf(*slot);
        if (last == slots_.end() || ranked >= most) {
            last = slot;
            most = ranked;
        }
    }
    // A newcomer other than the followed sender gets a place only when it ranks strictly before
    // the worst slot. The followed sender displaces whichever slot was found.
    if (last == slots_.end() || (followed_ != newcomer && rank >= most))
        return slots_.end();
    return last;
}

std::deque<StateMailbox::Slot>::iterator StateMailbox::next() {
    auto followed = std::find_if(slots_.begin(), slots_.end(),
                                 [&](const Slot& slot) { return slot.sender == followed_; });
    if (followed != slots_.end())
        return followed;
    // Of one sender's commands, the one whose turn came first.
    auto first = slots_.begin();
    // slots_ is non-empty here because take waits for that, and the strict < keeps the earliest
    // slot on ties.
    Rank least = rankOf(*first);
    for (auto slot = std::next(slots_.begin()); slot != slots_.end(); ++slot) {
        const Rank ranked = rankOf(*slot);
        if (ranked < least) {
            first = slot;
            least = ranked;
        }
    }
    return first;
}

std::optional<StateMailbox::Letter> StateMailbox::take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || !slots_.empty(); });
    if (closed_)
        return std::nullopt;
    auto slot = next();
    Letter letter = std::move(slot->letters.front());
    slot->letters.pop_front();
    Slot rest = std::move(*slot);
    slots_.erase(slot);
    // Decoded: its count starts again, behind every sender that waits; what it has left waits at the
    // back, so that the others each have their turn first.
    auto ticket = tickets_.find(letter.sender);
    if (!rest.letters.empty()) {
        ticket->second.sends = 0;
        ticket->second.first = nextOrder_++;
        slots_.push_back(std::move(rest));
    } else if (--ticket->second.waitingCommands == 0) {
        // A sender left with nothing waiting loses its ticket, so its next send starts a new count
        // and order.
        tickets_.erase(ticket);
    } else {
        ticket->second.sends = 0;
        ticket->second.first = nextOrder_++;
    }
    updateFollowedWaiting();
    return letter;
}

void StateMailbox::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // Tickets are cleared together with slots, so every slot still has a ticket. notify_all makes
    // each blocked take return none.
    slots_.clear();
    tickets_.clear();
    remembered_.clear();
    changed_.notify_all();
}

void StateMailbox::follow(const Recipient& sender) {
    std::lock_guard lock(mutex_);
    followed_ = sender;
    // A slot of the newly followed sender may already wait, so the flag is recomputed.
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
    return remembered_.size();
}

void StateMailbox::updateFollowedWaiting() {
    // Recomputed under the lock by put, take and follow; readers load it without the lock.
    followedWaiting_ =
        std::any_of(slots_.begin(), slots_.end(), [&](const Slot& slot) { return slot.sender == followed_; });
}

} // namespace tandrel
