/*
 * Reserves one anonymous mapping per body, taken from HTTPPageReturns when it has one, and
 * releases it by discarding or unmapping; once made, a mapping never grows.
 */
#include "media/http/HTTPBodyPages.h"

#include "media/http/HTTPPageReturns.h"

#include <sys/mman.h>
#include <unistd.h>

namespace tandrel {

void HTTPBodyPages::discard() {
    if (data_)
        ::madvise(data_, capacity_, MADV_DONTNEED);
}

void HTTPBodyPages::unmap() {
    if (data_)
        ::munmap(data_, capacity_);
    data_ = nullptr;
    capacity_ = 0;
}

std::size_t HTTPBodyPages::pagesOf(std::size_t bytes) {
    static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // With 4096-byte pages, 5000 bytes round up to 8192 and 4096 stays 4096; the page size is read
    // once per process.
    return (bytes + page - 1) / page * page;
}

bool HTTPBodyPages::reserve(std::size_t bytes) {
    if (bytes <= capacity_)
        return true;
    if (data_)
        return false;
    const std::size_t wanted = pagesOf(bytes);
    *this = HTTPPageReturns::reuse(wanted);
    if (data_)
        return true;
    // Not counted against the system's commit limit: only the pages written are ever taken.
    void* mapped =
        ::mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED)
        return false;
    data_ = static_cast<char*>(mapped);
    capacity_ = wanted;
    return true;
}

} // namespace tandrel
