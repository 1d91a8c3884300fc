#pragma once
// Where the pages of bodies let go are emptied, on a thread of its own: emptying waits until every
// processor running the process has dropped the pages' translations, which on a busy machine takes
// milliseconds that an engine thread would otherwise keep all its connections waiting. The memory
// goes back to the system; the emptied mapping is kept for a later body, so that the engine's threads
// need not map one (mapping waits for any unmapping under way).
#include "media/http/HTTPBodyPages.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tandrel {

class HTTPPageReturns {
public:
    // Takes the pages of the process's bodies while it lives: the program makes one before its
    // first server and ends it after its last. Its end unmaps what it still holds and joins its
    // thread. One at a time.
    HTTPPageReturns();
    ~HTTPPageReturns();
    HTTPPageReturns(const HTTPPageReturns&) = delete;
    HTTPPageReturns& operator=(const HTTPPageReturns&) = delete;

    // Empties the pages soon, when returns are installed; else unmaps them here. Any thread.
    static void give(HTTPBodyPages pages);
    // An emptied mapping of `bytes` at least, when the returns installed keep one (else none). Any
    // thread.
    static HTTPBodyPages reuse(std::size_t bytes);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<HTTPBodyPages> returns_;
    std::vector<HTTPBodyPages> emptied_;
    bool ending_ = false;
    // Last: it starts once the rest is set up.
    std::thread thread_;
};

} // namespace tandrel
