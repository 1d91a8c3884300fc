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
    if (!isNewcomer(address, now))
        return hold;
    if (turns(carrier).owes({}, now) > 0) {
        hold.awaitsTurn = true;
        return hold;
    }
    turns(carrier).charge({}, turn_, now);
    if (awaiting_.erase(address))
        std::erase(awaitingOrder_, address);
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
    if (hold.awaitsTurn) {
        // Cut short where its share ended, for want of the turn only.
        if (work >= hold.shared)
            rememberAwaiting(address);
        return;
    }
    // A decode the address's share would have allowed leaves the turn to the next newcomer.
    turns(hold.carrier).refund({}, turn_, now);
    if (work > hold.shared)
        turns(hold.carrier).charge({}, work, now);
}

void StrangersWork::forgive(const std::string& address) {
    addresses_.forget(address);
    std::lock_guard lock(turnMutex_);
    if (awaiting_.erase(address))
        std::erase(awaitingOrder_, address);
}

bool StrangersWork::isNewcomer(const std::string& address, std::chrono::nanoseconds now) {
    return addresses_.owes(address, now) == 0 || awaiting_.contains(address);
}

void StrangersWork::rememberAwaiting(const std::string& address) {
    if (!awaiting_.insert(address).second)
        return;
    awaitingOrder_.push_back(address);
    if (awaitingOrder_.size() > awaitingRemembered) {
        awaiting_.erase(awaitingOrder_.front());
        awaitingOrder_.pop_front();
    }
}

} // namespace tandrel
