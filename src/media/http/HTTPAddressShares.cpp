/*
 * Counts each address's open connections under one mutex and refuses any past perAddress_; an
 * entry is erased once its count is back to zero.
 */
#include "media/http/HTTPAddressShares.h"

namespace tandrel {

bool HTTPAddressShares::take(const std::string& address) {
    std::lock_guard lock(mutex_);
    auto& held = held_[address];
    if (held >= perAddress_) {
        // The lookup above inserted a zero count; with a limit of 0 it is removed again, so
        // refusals leave no entries behind.
        if (held == 0)
            held_.erase(address);
        return false;
    }
    ++held;
    return true;
}

void HTTPAddressShares::give(const std::string& address) {
    std::lock_guard lock(mutex_);
    auto found = held_.find(address);
    if (found != held_.end() && --found->second == 0)
        held_.erase(found);
}

} // namespace tandrel
