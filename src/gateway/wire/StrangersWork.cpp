#include "gateway/wire/StrangersWork.h"

#include <algorithm>

namespace tandrel {

std::size_t StrangersWork::allowance(std::size_t addressHeadroom, double addressOwes,
                                     std::chrono::nanoseconds now) {
    if (const std::size_t headroom = together_.headroom({}, now); headroom > 0)
        return std::min(addressHeadroom, headroom);
    return addressOwes < double(cheap_) ? std::min(addressHeadroom, cheap_) : 0;
}

} // namespace tandrel
