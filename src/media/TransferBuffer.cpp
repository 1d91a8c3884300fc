/*
 * Maps private anonymous pages for each buffer in the constructor and unmaps the same size in the
 * destructor, never going through the allocator.
 */
#include "media/TransferBuffer.h"

#include <sys/mman.h>

#include <new>

namespace tandrel {

TransferBuffer::TransferBuffer(std::size_t size) : size_(size) {
    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    data_ = static_cast<char*>(mapped);
}

TransferBuffer::~TransferBuffer() {
    ::munmap(data_, size_);
}

} // namespace tandrel
