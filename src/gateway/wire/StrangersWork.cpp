#include "gateway/wire/StrangersWork.h"

#include <algorithm>

namespace tandrel {

StrangerHold StrangersWork::allowance(const std::string& address, std::size_t addressHeadroom,
                                      std::chrono::nanoseconds now) {
    // What is left of the shared account, or the address's own share past it where that is more:
    // the last few bytes of the account must not cut short a decode the address may make anyway.
    const std::size_t shared =
        std::min(addressHeadroom, std::max(together_.headroom({}, now), addresses_.headroom(address, now)));
    together_.charge({}, shared, now);
    StrangerHold hold{shared, shared, false};
    const std::size_t turn = std::min(addressHeadroom, turn_);
    if (turn <= shared || addresses_.owes(address, now) > 0)
        return hold;
    std::lock_guard lock(turnMutex_);
    if (turns_.owes({}, now) > 0)
        return hold;
    turns_.charge({}, turn_, now);
    hold.allowed = turn;
    hold.turn = true;
    return hold;
}

void StrangersWork::charge(const std::string& address, std::size_t work, const StrangerHold& hold,
                           std::chrono::nanoseconds now) {
    together_.refund({}, hold.shared, now);
    together_.charge({}, work, now);
    addresses_.charge(address, work, now);
    if (!hold.turn)
        return;
    // A decode the address's share would have allowed leaves the turn to the next newcomer.
    std::lock_guard lock(turnMutex_);
    turns_.refund({}, turn_, now);
    if (work > hold.shared)
        turns_.charge({}, work, now);
}

} // namespace tandrel
