/*
 * A single process-wide instance, reached through its installation by the static give and reuse,
 * empties released body pages on its own thread. give queues pages and wakes the thread, which
 * empties each with the lock released and then keeps it among at most 256 emptied mappings; reuse
 * hands out the first kept mapping large enough.
 */
#include "media/http/HTTPPageReturns.h"

#include "model/foundation/ProcessInstallation.h"

#include <algorithm>

namespace tandrel {

namespace {
// Emptied mappings kept at most: address space only, as they hold no memory.
constexpr std::size_t keptMappings = 256;

ProcessInstallation<HTTPPageReturns> pageReturnsOwner;
} // namespace

HTTPPageReturns::HTTPPageReturns() : thread_([this] { run(); }) {
    pageReturnsOwner.install(*this, "page returns are installed already");
}

HTTPPageReturns::~HTTPPageReturns() {
    // Uninstalled before the thread is told to end, so no give or reuse reaches this instance once
    // it starts to stop.
    pageReturnsOwner.uninstall();
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    arrived_.notify_one();
    thread_.join();
}

void HTTPPageReturns::give(HTTPBodyPages pages) {
    pageReturnsOwner.withOwner([&](HTTPPageReturns* returns) {
        if (!returns)
            return; // unmapped as `pages` goes
        {
            std::lock_guard lock(returns->mutex_);
            returns->returns_.push_back(std::move(pages));
        }
        returns->arrived_.notify_one();
    });
}

HTTPBodyPages HTTPPageReturns::reuse(std::size_t bytes) {
    HTTPBodyPages pages;
    pageReturnsOwner.withOwner([&](HTTPPageReturns* returns) {
        if (!returns)
            return;
        std::lock_guard lock(returns->mutex_);
        auto& emptied = returns->emptied_;
        auto fits = std::find_if(emptied.begin(), emptied.end(),
                                 [bytes](const HTTPBodyPages& kept) { return kept.capacity() >= bytes; });
        if (fits == emptied.end())
            return;
        pages = std::move(*fits);
        *fits = std::move(emptied.back());
        emptied.pop_back();
    });
    return pages;
}

void HTTPPageReturns::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        arrived_.wait(lock, [this] { return ending_ || !returns_.empty(); });
        if (ending_)
            return; // what is left is unmapped as the returns go
        HTTPBodyPages pages = std::move(returns_.front());
        returns_.pop_front();
        lock.unlock();
        pages.discard();
        lock.lock();
        // A mapping of no capacity is never kept; once 256 are kept, further ones go.
        if (pages.capacity() > 0 && emptied_.size() < keptMappings)
            emptied_.push_back(std::move(pages));
        lock.unlock();
        pages.unmap(); // when it was not kept
        lock.lock();
    }
}

} // namespace tandrel
