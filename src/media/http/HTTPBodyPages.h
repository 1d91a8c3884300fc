#pragma once
// Memory for one request body in a mapping of its own, straight from the system rather than from the
// allocator: when the body goes, every page goes back at once. From the allocator, a freed body of a
// megabyte raises the size from which it maps blocks of their own, and the bodies after it stay in
// its pools, resident, long after they were freed. The bytes stay in place as they arrive: a page is
// only taken when first written, so a mapping as large as the most a body may become costs nothing
// until the body fills it.
#include <cstddef>
#include <utility>

namespace tandrel {

class HTTPBodyPages {
public:
    HTTPBodyPages() = default;
    ~HTTPBodyPages() { unmap(); }
    HTTPBodyPages(HTTPBodyPages&& other) noexcept { swap(other); }
    HTTPBodyPages& operator=(HTTPBodyPages&& other) noexcept {
        HTTPBodyPages(std::move(other)).swap(*this);
        return *this;
    }

    // Maps room for `bytes` once (an emptied mapping kept by HTTPPageReturns when there is one);
    // false when the system has no room, or when the mapping made before is smaller.
    bool reserve(std::size_t bytes);
    char* data() const { return data_; }
    std::size_t capacity() const { return capacity_; }
    // Gives every page's memory back to the system, keeping the mapping, which reads as zeros.
    void discard();
    void unmap();

    // `bytes` rounded up to whole pages: the memory that writing them takes.
    static std::size_t pagesOf(std::size_t bytes);

private:
    void swap(HTTPBodyPages& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(capacity_, other.capacity_);
    }

    char* data_ = nullptr;
    std::size_t capacity_ = 0;
};

} // namespace tandrel
