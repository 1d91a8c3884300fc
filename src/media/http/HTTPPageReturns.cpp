#include "media/http/HTTPPageReturns.h"

#include "model/foundation/Precondition.h"

#include <algorithm>

namespace tandrel {

namespace {
// Emptied mappings kept at most: address space only, as they hold no memory.
constexpr std::size_t keptMappings = 256;

std::mutex returnsInstallationMutex;
HTTPPageReturns* installedReturns = nullptr;
} // namespace

HTTPPageReturns::HTTPPageReturns() : thread_([this] { run(); }) {
    std::lock_guard lock(returnsInstallationMutex);
    TANDREL_PRECONDITION(!installedReturns, "page returns are installed already");
    installedReturns = this;
}

HTTPPageReturns::~HTTPPageReturns() {
    {
        std::lock_guard lock(returnsInstallationMutex);
        installedReturns = nullptr;
    }
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    arrived_.notify_one();
    thread_.join();
}

void HTTPPageReturns::give(HTTPBodyPages pages) {
    std::lock_guard installation(returnsInstallationMutex);
    if (!installedReturns)
        return; // unmapped as `pages` goes
    {
        std::lock_guard lock(installedReturns->mutex_);
        installedReturns->returns_.push_back(std::move(pages));
    }
    installedReturns->arrived_.notify_one();
}

HTTPBodyPages HTTPPageReturns::reuse(std::size_t bytes) {
    std::lock_guard installation(returnsInstallationMutex);
    if (!installedReturns)
        return {};
    std::lock_guard lock(installedReturns->mutex_);
    auto& emptied = installedReturns->emptied_;
    auto fits = std::find_if(emptied.begin(), emptied.end(),
                             [bytes](const HTTPBodyPages& pages) { return pages.capacity() >= bytes; });
    if (fits == emptied.end())
        return {};
    HTTPBodyPages pages = std::move(*fits);
    *fits = std::move(emptied.back());
    emptied.pop_back();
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
        if (pages.capacity() > 0 && emptied_.size() < keptMappings)
            emptied_.push_back(std::move(pages));
        lock.unlock();
        pages.unmap(); // when it was not kept
        lock.lock();
    }
}

} // namespace tandrel
