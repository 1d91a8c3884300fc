#include "gateway/wire/StrangersWork.h"

#include <algorithm>

namespace tandrel {

std::size_t StrangersWork::allowance(const std::string& address, std::size_t addressHeadroom,
                                     std::chrono::nanoseconds now) {
    const std::size_t headroom = together_.headroom({}, now);
    const std::size_t allowed =
        std::min(addressHeadroom, headroom > 0 ? headroom : addresses_.headroom(address, now));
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
