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
#include <vector>

namespace tandrel {

class HTTPPageReturns {
public:
    // The process's: never destroyed, as bodies may be let go until the process ends.
    static HTTPPageReturns& processWide();

    // Empties the pages soon. Any thread.
    void give(HTTPBodyPages pages);
    // An emptied mapping of `bytes` at least, when one is kept (else none). Any thread.
    HTTPBodyPages reuse(std::size_t bytes);

private:
    HTTPPageReturns();
    void run();

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<HTTPBodyPages> returns_;
    std::vector<HTTPBodyPages> emptied_;
};

} // namespace tandrel
