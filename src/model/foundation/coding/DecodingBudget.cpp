/*
 * Keeps the budget in scope in a thread-local pointer that each budget sets on construction and
 * restores on destruction, so the free functions charge the innermost budget on the calling
 * thread. A pooled budget takes each charge from the shared pool and gives back its whole spend
 * when destroyed.
 */
#include "model/foundation/coding/DecodingBudget.h"

#include "model/foundation/coding/Json.h"

#include <algorithm>

namespace tandrel {
namespace {

thread_local DecodingBudget* budgetInScope = nullptr;

[[noreturn]] void failDecodedSize() {
    throw DecodedSizeRefused("The data decodes to more than its size allows.");
}

} // namespace

bool DecodingPool::take(std::size_t bytes) {
    std::size_t used = inUse_.load();
    do {
        // min() keeps the subtraction from wrapping; with a limit of 100, 90 in use and 20 asked,
        // 20 > 10 is refused.
        if (bytes > limit_ - std::min(used, limit_))
            return false;
    } while (!inUse_.compare_exchange_weak(used, used + bytes));
    return true;
}

void DecodingPool::give(std::size_t bytes) {
    inUse_.fetch_sub(bytes);
}

DecodingBudget::DecodingBudget(std::size_t limit, DecodingPool* pool, const std::atomic<bool>* abandon)
    : limit_(limit), pool_(pool), poolStops_(pool ? pool->stops() : 0), abandon_(abandon),
      outer_(budgetInScope) {
    budgetInScope = this;
}

DecodingBudget::~DecodingBudget() {
    budgetInScope = outer_;
    if (pool_)
        pool_->give(spent_);
}

void DecodingBudget::spend(std::size_t bytes) {
    if (bytes > limit_ - spent_) {
        // Kept so asked() reports the failed request together with what was spent.
        refused_ = bytes;
        failDecodedSize();
    }
    if ((pool_ && pool_->stops() != poolStops_) || (abandon_ && abandon_->load(std::memory_order_relaxed)))
        throw DecodingRefused("Decoding was stopped.");
    if (pool_ && !pool_->take(bytes))
        throw DecodingRefused("Too much data is being decoded at once.");
    // Added only after the pool has granted it, so the destructor gives back exactly what was
    // taken.
    spent_ += bytes;
}

void spendDecodingBudget(std::size_t bytes) {
    if (budgetInScope)
        budgetInScope->spend(bytes);
}

void requireDecodingBudget(std::uint64_t bytes) {
    if (budgetInScope && bytes > budgetInScope->left())
        failDecodedSize();
}

bool decodingBudgetInScope() {
    return budgetInScope != nullptr;
}

std::size_t decodingBudgetSpent() {
    return budgetInScope ? budgetInScope->spent() : 0;
}

} // namespace tandrel
