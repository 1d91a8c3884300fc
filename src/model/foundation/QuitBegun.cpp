/*
 * One process-wide lock-free atomic flag. It is set, read and reset with relaxed order, because no
 * other data is published through it.
 */
#include "model/foundation/QuitBegun.h"

#include <atomic>

namespace tandrel::quitBegun {

namespace {
std::atomic<bool> begun{false};
static_assert(std::atomic<bool>::is_always_lock_free);
} // namespace

void mark() noexcept {
    begun.store(true, std::memory_order_relaxed);
}

bool has() noexcept {
    return begun.load(std::memory_order_relaxed);
}

void clear() noexcept {
    begun.store(false, std::memory_order_relaxed);
}

} // namespace tandrel::quitBegun
