#include "media/decoding/DecodeMemory.h"

#include <utility>

namespace tandrel {

DecodeMemory::Reservation::Reservation(Reservation&& other) noexcept
    : memory_(std::exchange(other.memory_, nullptr)), bytes_(other.bytes_) {}

DecodeMemory::Reservation::~Reservation() {
    if (memory_)
        memory_->release(bytes_);
}

DecodeMemory::Reservation DecodeMemory::reserve(std::size_t bytes) {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = nextTicket_++;
    // First come, first served: a large picture is not passed by a stream of small ones.
    changed_.wait(lock,
                  [&] { return ticket == serving_ && (reserved_ == 0 || reserved_ + bytes <= limit_); });
    ++serving_;
    reserved_ += bytes;
    lock.unlock();
    changed_.notify_all();
    return Reservation(this, bytes);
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
    return int(nextTicket_ - serving_);
}

DecodeMemory& DecodeMemory::stills() {
    // Never destroyed: decodes of process-wide caches may still end after the exit began.
    static auto* memory = new DecodeMemory(std::size_t(1) << 30);
    return *memory;
}

} // namespace tandrel
