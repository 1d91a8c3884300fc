/*
 * Keeps a debt per sender that shrinks linearly, by the allowance over the forgiving time per
 * second. The debt is decayed lazily: owed computes it from the stored bytes and time, and charge
 * and refund fold that decay in and restamp the time. Each public method holds mutex_. The map is
 * kept at `remembered` entries by evicting whichever sender owes least.
 */
#include "gateway/wire/CostlySenders.h"

#include <algorithm>

namespace tandrel {

double CostlySenders::owed(const Debt& debt, std::chrono::nanoseconds now) const {
    // A debt stamped after now, as when the clock steps back, counts as zero elapsed time.
    const double elapsed = std::chrono::duration<double>(now - std::min(now, debt.at)).count();
    const double forgivenPerSecond =
        double(allowance_) / std::chrono::duration<double>(forgivenWithin_).count();
    // With an allowance of 1000 over 60 s, 16.67 bytes are forgiven each second, so a debt of 500
    // is gone after 30 s.
    return std::max(0.0, debt.bytes - elapsed * forgivenPerSecond);
}

std::size_t CostlySenders::headroom(const std::string& sender, std::chrono::nanoseconds now) {
    std::lock_guard lock(mutex_);
    auto found = debts_.find(sender);
    if (found == debts_.end())
        return allowance_;
    const double bytes = owed(found->second, now);
    // A fully forgiven sender is erased, which keeps the map small.
    if (bytes == 0) {
        debts_.erase(found);
        return allowance_;
    }
    // The fraction is truncated: owing 250.7 of 1000 leaves a headroom of 750.
    return bytes < double(allowance_) ? allowance_ - std::size_t(bytes) : 0;
}

void CostlySenders::refund(const std::string& sender, std::size_t work, std::chrono::nanoseconds now) {
    std::lock_guard lock(mutex_);
    auto found = debts_.find(sender);
    // A sender with no debt has nothing to refund.
    if (found == debts_.end())
        return;
    found->second.bytes = std::max(0.0, owed(found->second, now) - double(work));
    found->second.at = now;
}

double CostlySenders::owes(const std::string& sender, std::chrono::nanoseconds now) {
    std::lock_guard lock(mutex_);
    auto found = debts_.find(sender);
    return found == debts_.end() ? 0 : owed(found->second, now);
}

void CostlySenders::forget(const std::string& sender) {
    std::lock_guard lock(mutex_);
    debts_.erase(sender);
}

void CostlySenders::charge(const std::string& sender, std::size_t work, std::chrono::nanoseconds now) {
    std::lock_guard lock(mutex_);
    auto found = debts_.find(sender);
    if (found == debts_.end()) {
        // Evicting before inserting keeps the map at most `remembered` entries.
        if (debts_.size() >= remembered)
            forgetOne(now);
        found = debts_.emplace(sender, Debt{}).first;
    }
    // A debt never passes the allowance: a flood's end is forgiven within the forgiving time, however long
    // it lasted.
    Debt& debt = found->second;
    debt.bytes = std::min(owed(debt, now) + double(work), double(allowance_));
    debt.at = now;
}

void CostlySenders::forgetOne(std::chrono::nanoseconds now) {
    auto least = std::min_element(debts_.begin(), debts_.end(), [this, now](const auto& a, const auto& b) {
        return owed(a.second, now) < owed(b.second, now);
    });
    debts_.erase(least);
}

} // namespace tandrel
