#include "model/foundation/MainQueue.h"

#include "model/foundation/Precondition.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>

namespace tandrel {

namespace {

// Read from any thread (posting, reading the clock); installed once at start-up.
std::atomic<MainQueue*> installedQueue = nullptr;
// Held shared by each postToMainQueue while it posts, so that uninstalling waits for it.
std::shared_mutex installation;

} // namespace

MainQueue& mainQueue() {
    MainQueue* queue = installedQueue.load();
    TANDREL_PRECONDITION(queue != nullptr, "no main queue is installed");
    return *queue;
}

void setMainQueue(MainQueue* queue) {
    std::unique_lock lock(installation);
    installedQueue = queue;
}

bool postToMainQueue(Task task) {
    std::shared_lock lock(installation);
    MainQueue* queue = installedQueue.load();
    if (!queue)
        return false;
    queue->post(std::move(task));
    return true;
}

} // namespace tandrel
