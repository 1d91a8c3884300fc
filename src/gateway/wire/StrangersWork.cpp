#include "gateway/wire/StrangersWork.h"

#include <algorithm>

namespace tandrel {

StrangerHold StrangersWork::allowance(const std::string& address, std::size_t addressHeadroom,
                                      std::chrono::nanoseconds now, Carrier carrier) {
    // What is left of the shared account, or the address's own share past it where that is more:
    // the last few bytes of the account must not cut short a decode the address may make anyway.
    const std::size_t shared =
        std::min(addressHeadroom, std::max(together_.headroom({}, now), addresses_.headroom(address, now)));
    together_.charge({}, shared, now);
    StrangerHold hold{shared, shared, false, carrier};
    const std::size_t turn = std::min(addressHeadroom, turn_);
    if (turn <= shared)
        return hold;
    std::lock_guard lock(turnMutex_);
    Turn& held = turnOf(carrier);
    if (!isNewcomer(address, held, now))
        return hold;
    if (held.account.owes({}, now) > 0) {
        hold.awaitsTurn = true;
        return hold;
    }
    held.account.charge({}, turn_, now);
    forgetAwaiting(held, address);
    hold.allowed = turn;
    hold.turn = true;
    return hold;
}

void StrangersWork::charge(const std::string& address, std::size_t work, const StrangerHold& hold,
                           std::chrono::nanoseconds now) {
    together_.refund({}, hold.shared, now);
    together_.charge({}, work, now);
    addresses_.charge(address, work, now);
    if (!hold.turn && !hold.awaitsTurn)
        return;
    std::lock_guard lock(turnMutex_);
    Turn& held = turnOf(hold.carrier);
    if (hold.awaitsTurn) {
        // Cut short where its share ended, for want of the turn only.
        if (work >= hold.shared)
            rememberAwaiting(held, address);
        return;
    }
    // A decode the address's share would have allowed leaves the turn to the next newcomer.
    held.account.refund({}, turn_, now);
    if (work > hold.shared)
        held.account.charge({}, work, now);
}

void StrangersWork::forgive(const std::string& address) {
    addresses_.forget(address);
    std::lock_guard lock(turnMutex_);
    for (Turn& turn : turns_)
        forgetAwaiting(turn, address);
}

bool StrangersWork::isNewcomer(const std::string& address, const Turn& turn, std::chrono::nanoseconds now) {
    return addresses_.owes(address, now) == 0 || awaits(turn, address);
}

bool StrangersWork::awaits(const Turn& turn, const std::string& address) {
    return std::ranges::find(turn.awaiting, address) != turn.awaiting.end();
}

void StrangersWork::rememberAwaiting(Turn& turn, const std::string& address) {
    if (awaits(turn, address))
        return;
    turn.awaiting.push_back(address);
    if (turn.awaiting.size() > awaitingRemembered)
        turn.awaiting.pop_front();
}

void StrangersWork::forgetAwaiting(Turn& turn, const std::string& address) {
    std::erase(turn.awaiting, address);
}

} // namespace tandrel
