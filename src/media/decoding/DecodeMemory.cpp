#include "media/decoding/DecodeMemory.h"

#include <algorithm>
#include <utility>

namespace tandrel {

DecodeMemory::Reservation::Reservation(Reservation&& other) noexcept
    : memory_(std::exchange(other.memory_, nullptr)), bytes_(other.bytes_) {}

DecodeMemory::Reservation::~Reservation() {
    if (memory_)
        memory_->release(bytes_);
}

std::optional<DecodeMemory::Reservation> DecodeMemory::reserve(std::size_t bytes,
                                                               const std::atomic<bool>* abandoned) {
    auto isAbandoned = [abandoned] { return abandoned && abandoned->load(); };
    std::unique_lock lock(mutex_);
    if (isAbandoned())
        return std::nullopt;
    const std::uint64_t ticket = nextTicket_++;
    waiting_.push_back(ticket);
    // First come, first served: a large picture is not passed by a stream of small ones.
    changed_.wait(lock, [&] {
        return isAbandoned() ||
               (waiting_.front() == ticket && (reserved_ == 0 || reserved_ + bytes <= limit_));
    });
    // One that gives up its turn may have been the first: the next looks again.
    std::erase(waiting_, ticket);
    std::optional<Reservation> reservation;
    if (!isAbandoned()) {
        reserved_ += bytes;
        reservation.emplace(Reservation(this, bytes));
    }
    lock.unlock();
    changed_.notify_all();
    return reservation;
}

void DecodeMemory::wakeAbandoned() {
    // Under the lock: a decode between its look at its flag and its wait misses no wake.
    { std::lock_guard lock(mutex_); }
    changed_.notify_all();
}

void DecodeMemory::release(std::size_t bytes) {
    {
        std::lock_guard lock(mutex_);
        reserved_ -= bytes;
    }
    changed_.notify_all();
}

std::size_t DecodeMemory::reserved() const {
    std::lock_guard lock(mutex_);
    return reserved_;
}

int DecodeMemory::waiting() const {
    std::lock_guard lock(mutex_);
    return int(waiting_.size());
}

DecodeMemory& DecodeMemory::stills() {
    // Never destroyed: decodes of process-wide caches may still end after the exit began.
    static auto* memory = new DecodeMemory(std::size_t(1) << 30);
    return *memory;
}

} // namespace tandrel
