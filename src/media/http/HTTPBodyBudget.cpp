/*
 * Counts the bytes taken against a fixed capacity under one mutex; take and give change the count,
 * shortfall and available only read it.
 */
#include "media/http/HTTPBodyBudget.h"

#include <algorithm>

namespace tandrel {

const std::shared_ptr<HTTPBodyBudget>& HTTPBodyBudget::processWide() {
    // Allocated and never deleted, so the budget outlives other statics at exit.
    static const auto& budget =
        *new std::shared_ptr<HTTPBodyBudget>(std::make_shared<HTTPBodyBudget>(32u << 20));
    return budget;
}

bool HTTPBodyBudget::take(std::size_t bytes, std::size_t overdraft) {
    std::lock_guard lock(mutex_);
    // The first test keeps the subtraction from wrapping: with 32 MiB capacity, no overdraft and
    // 30 MiB taken, 3 MiB is refused because 3 > 2.
    if (taken_ > capacity_ + overdraft || bytes > capacity_ + overdraft - taken_)
        return false;
    taken_ += bytes;
    return true;
}

void HTTPBodyBudget::give(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    // Clamped at zero, so giving back more than was taken cannot wrap.
    taken_ -= std::min(bytes, taken_);
}

std::size_t HTTPBodyBudget::shortfall(std::size_t bytes) const {
    std::lock_guard lock(mutex_);
    return taken_ + bytes > capacity_ ? taken_ + bytes - capacity_ : 0;
}

std::size_t HTTPBodyBudget::available() const {
    std::lock_guard lock(mutex_);
    return taken_ < capacity_ ? capacity_ - taken_ : 0;
}

} // namespace tandrel
