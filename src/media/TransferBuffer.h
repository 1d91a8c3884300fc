#pragma once
// The buffer one file transfer sends through, mapped from the system for that transfer alone and
// given back whole when it ends. The allocator would keep a freed buffer of this size in the arena
// of the request thread that used it, so that resident memory grew with the number of request
// threads that ever sent a file rather than with the transfers running.
#include <cstddef>

namespace tandrel {

class TransferBuffer {
public:
    // Throws std::bad_alloc when the system has no memory to map.
    explicit TransferBuffer(std::size_t size);
    ~TransferBuffer();
    TransferBuffer(const TransferBuffer&) = delete;
    TransferBuffer& operator=(const TransferBuffer&) = delete;

    char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    char* data_;
    std::size_t size_;
};

} // namespace tandrel
