#pragma once
// Where the pages of bodies let go are unmapped: on a thread of its own, as unmapping waits until
// every processor running the process has dropped the pages' translations, which on a busy machine
// takes milliseconds that an engine thread would otherwise keep all its connections waiting. Their
// part of the budget is given back only once they are unmapped, so the budget of bodies in memory
// never counts less than is mapped.
#include "media/http/HTTPBodyBudget.h"
#include "media/http/HTTPBodyPages.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

namespace tandrel {

class HTTPPageReturns {
public:
    // The process's: never destroyed, as bodies may be let go until the process ends.
    static HTTPPageReturns& processWide();

    // Unmaps the pages soon, then gives `bytes` back to the budget. Any thread.
    void give(HTTPBodyPages pages, std::shared_ptr<HTTPBodyBudget> budget, std::size_t bytes);

private:
    HTTPPageReturns();
    void run();

    struct Return {
        HTTPBodyPages pages;
        std::shared_ptr<HTTPBodyBudget> budget;
        std::size_t bytes;
    };
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Return> returns_;
};

} // namespace tandrel
