#include "model/foundation/BoundedQueueEnd.h"

#include "model/foundation/RetiredWorkers.h"

#include <future>

namespace tandrel {

bool endQueueWithin(std::shared_ptr<WorkQueue> queue, std::chrono::milliseconds wait, Task last) {
    auto done = std::make_shared<std::promise<void>>();
    auto ended = done->get_future();
    queue->add([last = std::move(last), done] {
        if (last)
            last();
        done->set_value();
    });
    if (ended.wait_for(wait) == std::future_status::ready)
        return true;
    queue->cancelPending();
    // Moved, not copied: the worker holds the last reference, so the caller never waits for the
    // queue's end.
    retireWorker(WorkerThread("queue-letgo", [queue = std::move(queue)]() mutable { queue.reset(); }),
                 nullptr);
    return false;
}

} // namespace tandrel
