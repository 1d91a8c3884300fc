#include "media/http/HTTPPageReturns.h"

#include <algorithm>
#include <thread>

namespace tandrel {

namespace {
// Emptied mappings kept at most: address space only, as they hold no memory.
constexpr std::size_t keptMappings = 256;
} // namespace

HTTPPageReturns& HTTPPageReturns::processWide() {
    static auto* returns = new HTTPPageReturns;
    return *returns;
}

HTTPPageReturns::HTTPPageReturns() {
    std::thread([this] { run(); }).detach();
}

void HTTPPageReturns::give(HTTPBodyPages pages) {
    {
        std::lock_guard lock(mutex_);
        returns_.push_back(std::move(pages));
    }
    arrived_.notify_one();
}

HTTPBodyPages HTTPPageReturns::reuse(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    auto fits = std::find_if(emptied_.begin(), emptied_.end(),
                             [bytes](const HTTPBodyPages& pages) { return pages.capacity() >= bytes; });
    if (fits == emptied_.end())
        return {};
    HTTPBodyPages pages = std::move(*fits);
    *fits = std::move(emptied_.back());
    emptied_.pop_back();
    return pages;
}

void HTTPPageReturns::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        arrived_.wait(lock, [this] { return !returns_.empty(); });
        HTTPBodyPages pages = std::move(returns_.front());
        returns_.pop_front();
        lock.unlock();
        pages.discard();
        lock.lock();
        if (pages.capacity() > 0 && emptied_.size() < keptMappings)
            emptied_.push_back(std::move(pages));
        lock.unlock();
        pages.unmap(); // when it was not kept
        lock.lock();
    }
}

} // namespace tandrel
