#pragma once
// A request's body as handlers see it: the bytes where they arrived, in pages of their own. A copy
// shares them, so that a handler answering later keeps the body without holding it twice; the
// pages go back to the system, and their bytes to the budget of bodies in memory, when the last
// copy goes.
#include "media/http/HTTPBodyBudget.h"
#include "media/http/HTTPBodyPages.h"

#include <cstddef>
#include <memory>
#include <string_view>

namespace tandrel {

// The pages of one body and the part of the budget they hold.
struct HTTPBodyStore {
    explicit HTTPBodyStore(std::shared_ptr<HTTPBodyBudget> budget) : budget(std::move(budget)) {}
    // The pages are emptied off this thread (see HTTPPageReturns); the budget has their bytes back at
    // once, so that a body waiting for room need not wait for that thread.
    ~HTTPBodyStore();
    HTTPBodyStore(const HTTPBodyStore&) = delete;
    HTTPBodyStore& operator=(const HTTPBodyStore&) = delete;

    const std::shared_ptr<HTTPBodyBudget> budget;
    HTTPBodyPages pages;
    std::size_t size = 0;
    std::size_t held = 0; // bytes of the budget
};

class HTTPBody {
public:
    HTTPBody() = default;
    explicit HTTPBody(std::shared_ptr<const HTTPBodyStore> store) : store_(std::move(store)) {}

    const char* data() const { return store_ ? store_->pages.data() : nullptr; }
    std::size_t size() const { return store_ ? store_->size : 0; }
    bool empty() const { return size() == 0; }
    std::string_view view() const { return {data(), size()}; }

private:
    std::shared_ptr<const HTTPBodyStore> store_;
};

} // namespace tandrel
