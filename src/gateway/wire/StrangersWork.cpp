#include "gateway/wire/StrangersWork.h"

#include <algorithm>

namespace tandrel {

StrangerHold StrangersWork::allowance(const std::string& address, std::size_t addressHeadroom,
                                      std::chrono::nanoseconds now, Carrier carrier,
                                      std::optional<std::chrono::nanoseconds> sent) {
    // What is left of the shared account, or the address's own share past it where that is more:
    // the last few bytes of the account must not cut short a decode the address may make anyway.
    // A datagram that a turn may take further draws a cheap share at most from the shared account:
    // datagrams wait in one order, and each decoded before a newcomer is to cost it that, not a
    // composition.
    std::unique_lock holding(holdMutex_);
    const std::size_t free = together_.headroom({}, now) - std::min(held_, together_.headroom({}, now));
    const std::size_t fromShared = carrier == Carrier::datagram && turn_ > 0 ? std::min(free, cheap_) : free;
    const std::size_t shared =
        std::min(addressHeadroom, std::max(fromShared, addresses_.headroom(address, now)));
    held_ += shared;
    holding.unlock();
    StrangerHold hold{shared, shared, false, carrier, false, sent.value_or(now)};
    const std::size_t turn = std::min(addressHeadroom, turn_);
    if (turn > shared) {
        std::lock_guard lock(turnMutex_);
        Turn& held = turnOf(carrier);
        hold.awaitsTurn = true;
        forgetSilentClaims(held, now);
        if (Claim* claim = renewClaim(held, address, now)) {
            claim->returned = true;
            if (held.account.owes({}, now) == 0 && hold.sent - claim->since >= claimMatureAfter) {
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
            rememberAwaiting(held, address, work, now, hold.sent);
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
        Turn& datagrams = turnOf(Carrier::datagram);
        forgetSilentClaims(datagrams, now);
        if (claimOf(datagrams, address))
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
    auto found = std::ranges::find(turn.awaiting, address, &Claim::address);
    if (found == turn.awaiting.end())
        return nullptr;
    Claim renewed = std::move(*found);
    renewed.seen = now;
    turn.awaiting.erase(found);
    turn.awaiting.push_back(std::move(renewed));
    return &turn.awaiting.back();
}

void StrangersWork::rememberAwaiting(Turn& turn, const std::string& address, std::size_t cutAt,
                                     std::chrono::nanoseconds now, std::chrono::nanoseconds sent) {
    if (Claim* claim = renewClaim(turn, address, now)) {
        claim->cutAt = std::max(claim->cutAt, cutAt);
        return;
    }
    forgetSilentClaims(turn, now);
    if (turn.awaiting.size() >= awaitingRemembered) {
        // Forged sources that sent once never come back: they go before any address that did.
        auto once = std::ranges::find(turn.awaiting, false, &Claim::returned);
        turn.awaiting.erase(once != turn.awaiting.end() ? once : turn.awaiting.begin());
    }
    turn.awaiting.push_back({address, cutAt, false, now, sent});
}

void StrangersWork::forgetSilentClaims(Turn& turn, std::chrono::nanoseconds now) {
    // The least recently seen first.
    while (!turn.awaiting.empty() && now - turn.awaiting.front().seen >= claimForgottenAfter)
        turn.awaiting.pop_front();
}

void StrangersWork::forgetAwaiting(Turn& turn, const std::string& address) {
    std::erase_if(turn.awaiting, [&](const Claim& claim) { return claim.address == address; });
}

} // namespace tandrel
