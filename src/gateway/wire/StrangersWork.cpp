#include "gateway/wire/StrangersWork.h"

#include <algorithm>

namespace tandrel {

std::size_t StrangersWork::allowance(const std::string& address, std::size_t addressHeadroom,
                                     std::chrono::nanoseconds now) {
    // What is left of the shared account, or the address's own share past it where that is more:
    // the last few bytes of the account must not cut short a decode the address may make anyway.
    const std::size_t allowed =
        std::min(addressHeadroom, std::max(together_.headroom({}, now), addresses_.headroom(address, now)));
    together_.charge({}, allowed, now);
    return allowed;
}

void StrangersWork::charge(const std::string& address, std::size_t work, std::size_t allowed,
                           std::chrono::nanoseconds now) {
    together_.refund({}, allowed, now);
    together_.charge({}, work, now);
    addresses_.charge(address, work, now);
}

} // namespace tandrel
