#pragma once
// The memory that request bodies may hold at once, shared by the servers that take it: the bodies
// being received and those their handlers still read. Counted in bytes allocated, so that many
// connections that each declare a large body and trickle it cannot together exhaust the memory.
#include <cstddef>
#include <memory>
#include <mutex>

namespace tandrel {

class HTTPBodyBudget {
public:
    explicit HTTPBodyBudget(std::size_t capacity) : capacity_(capacity) {}
    HTTPBodyBudget(const HTTPBodyBudget&) = delete;
    HTTPBodyBudget& operator=(const HTTPBodyBudget&) = delete;

    // The process's budget, which every server takes unless given another: 32 MiB, four bodies of
    // the largest size a server accepts by default.
    static const std::shared_ptr<HTTPBodyBudget>& processWide();

    // Takes `bytes` when they are left, counting `overdraft` bytes more as left (room that bodies
    // being cut off give back soon); false (taking nothing) when they are not.
    bool take(std::size_t bytes, std::size_t overdraft = 0);
    void give(std::size_t bytes);
    // How many bytes more than are left taking `bytes` would need (0 when they are left).
    std::size_t shortfall(std::size_t bytes) const;
    std::size_t available() const;
    std::size_t capacity() const { return capacity_; }

private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::size_t taken_ = 0;
};

} // namespace tandrel
