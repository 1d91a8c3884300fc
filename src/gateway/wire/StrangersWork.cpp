#include "gateway/wire/StrangersWork.h"

#include <algorithm>

namespace tandrel {

StrangerHold StrangersWork::allowance(const std::string& address, std::size_t addressHeadroom,
                                      std::chrono::nanoseconds now, Carrier carrier) {
    // What is left of the shared account, and nothing once it is spent: each address that a share
    // of its own let past it would make the strangers' work grow with their number, and the turn
    // takes a newcomer past it. A datagram that a turn may take further draws a cheap share at most:
    // datagrams wait in one order, and each decoded before a newcomer is to cost it that, not a
    // composition. Without a turn (notices), an address keeps a cheap share of its own past the
    // account: a peer's scan or announcement, a few KiB, has no other way in.
    std::unique_lock holding(holdMutex_);
    const std::size_t free = together_.headroom({}, now) - std::min(held_, together_.headroom({}, now));
    const std::size_t fromShared = carrier == Carrier::datagram && turn_ > 0 ? std::min(free, cheap_) : free;
    const std::size_t own = turn_ > 0 ? 0 : addresses_.headroom(address, now);
    const std::size_t shared = std::min(addressHeadroom, std::max(fromShared, own));
    held_ += shared;
    holding.unlock();
    StrangerHold hold{shared, shared, false, carrier};
    const std::size_t turn = std::min(addressHeadroom, turn_);
    if (turn > shared) {
        std::lock_guard lock(turnMutex_);
        Turn& held = turnOf(carrier);
        hold.awaitsTurn = true;
        forgetSilentClaims(held, now);
        if (Claim* claim = renewClaim(held, address, now)) {
            claim->returned = true;
            if (held.account.owes({}, now) == 0 && claim == firstLiveClaim(held, now)) {
                held.account.charge({}, turn_, now);
                forgetAwaiting(held, address);
                hold.allowed = turn;
                hold.turn = true;
                hold.awaitsTurn = false;
            } else if (shared <= claim->cutAt) {
                // It would be cut short where it was before: it waits for the turn at no cost.
                release(shared);
                return {0, 0, false, carrier};
            }
        } else if (shared == 0) {
            // Cut short before any decode, which costs nothing: it claims the turn all the same, so
            // that a controller's small state is still taken once strangers spent their account.
            rememberAwaiting(held, address, 0, now);
        }
    }
    return hold;
}

void StrangersWork::release(std::size_t held) {
    std::lock_guard lock(holdMutex_);
    held_ -= std::min(held_, held);
}

void StrangersWork::charge(const std::string& address, std::size_t work, const StrangerHold& hold,
                           std::chrono::nanoseconds now) {
    release(hold.shared);
    together_.charge({}, work, now);
    addresses_.charge(address, work, now);
    if (!hold.turn && !hold.awaitsTurn)
        return;
    std::lock_guard lock(turnMutex_);
    Turn& held = turnOf(hold.carrier);
    if (hold.awaitsTurn) {
        // Cut short where its share ended, for want of the turn only.
        if (work >= hold.shared)
            rememberAwaiting(held, address, work, now);
        return;
    }
    // A decode the address's share would have allowed leaves the turn to the next claimant.
    held.account.refund({}, turn_, now);
    if (work > hold.shared)
        held.account.charge({}, work, now);
}

Standing StrangersWork::standing(const std::string& address, std::chrono::nanoseconds now) {
    {
        std::lock_guard lock(turnMutex_);
        // Decoded without the turn it is not read, and with it costs one turn: no more than a
        // newcomer's first decode may.
        // A claim silent too long counts for nothing, forgotten or not: the box ranks every waiting
        // sender at each take, and forgetting is left to the claims' own changes.
        const Claim* claim = claimOf(turnOf(Carrier::datagram), address);
        if (claim && now - claim->seen < claimForgottenAfter)
            return Standing::owesNothing;
    }
    if (!addresses_.admits(address, now))
        return Standing::cutShort;
    return addresses_.owes(address, now) > 0 ? Standing::owesALittle : Standing::owesNothing;
}

void StrangersWork::forgive(const std::string& address) {
    addresses_.forget(address);
    std::lock_guard lock(turnMutex_);
    for (Turn& turn : turns_)
        forgetAwaiting(turn, address);
}

StrangersWork::Claim* StrangersWork::claimOf(Turn& turn, const std::string& address) {
    auto found = std::ranges::find(turn.awaiting, address, &Claim::address);
    return found == turn.awaiting.end() ? nullptr : &*found;
}

StrangersWork::Claim* StrangersWork::renewClaim(Turn& turn, const std::string& address,
                                                std::chrono::nanoseconds now) {
    // Seen again, it keeps its place: claims wait in the order they were made.
    Claim* claim = claimOf(turn, address);
    if (claim)
        claim->seen = now;
    return claim;
}

StrangersWork::Claim* StrangersWork::firstLiveClaim(Turn& turn, std::chrono::nanoseconds now) {
    auto live = std::ranges::find_if(turn.awaiting,
                                     [&](const Claim& claim) { return now - claim.seen < claimLiveFor; });
    return live == turn.awaiting.end() ? nullptr : &*live;
}

void StrangersWork::rememberAwaiting(Turn& turn, const std::string& address, std::size_t cutAt,
                                     std::chrono::nanoseconds now) {
    if (Claim* claim = renewClaim(turn, address, now)) {
        claim->cutAt = std::max(claim->cutAt, cutAt);
        return;
    }
    forgetSilentClaims(turn, now);
    if (turn.awaiting.size() >= awaitingRemembered) {
        // Forged sources that sent once never come back: they go before any address that did, then
        // the one seen least recently.
        auto once = std::ranges::find(turn.awaiting, false, &Claim::returned);
        turn.awaiting.erase(
            once != turn.awaiting.end() ? once : std::ranges::min_element(turn.awaiting, {}, &Claim::seen));
    }
    turn.awaiting.push_back({address, cutAt, false, now});
}

void StrangersWork::forgetSilentClaims(Turn& turn, std::chrono::nanoseconds now) {
    std::erase_if(turn.awaiting, [&](const Claim& claim) { return now - claim.seen >= claimForgottenAfter; });
}

void StrangersWork::forgetAwaiting(Turn& turn, const std::string& address) {
    std::erase_if(turn.awaiting, [&](const Claim& claim) { return claim.address == address; });
}

} // namespace tandrel
