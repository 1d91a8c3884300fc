#include "media/http/HTTPPageReturns.h"

#include <thread>

namespace tandrel {

HTTPPageReturns& HTTPPageReturns::processWide() {
    static auto* returns = new HTTPPageReturns;
    return *returns;
}

HTTPPageReturns::HTTPPageReturns() {
    std::thread([this] { run(); }).detach();
}

void HTTPPageReturns::give(HTTPBodyPages pages, std::shared_ptr<HTTPBodyBudget> budget, std::size_t bytes) {
    {
        std::lock_guard lock(mutex_);
        returns_.push_back({std::move(pages), std::move(budget), bytes});
    }
    arrived_.notify_one();
}

void HTTPPageReturns::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        arrived_.wait(lock, [this] { return !returns_.empty(); });
        Return next = std::move(returns_.front());
        returns_.pop_front();
        lock.unlock();
        next.pages.release();
        next.budget->give(next.bytes);
        lock.lock();
    }
}

} // namespace tandrel
