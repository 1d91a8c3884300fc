#include "model/foundation/MainQueue.h"

#include "model/foundation/Precondition.h"

#include <atomic>

namespace tandrel {

namespace {

// Read from any thread (posting, reading the clock); installed once at start-up.
std::atomic<MainQueue*> installedQueue = nullptr;

} // namespace

MainQueue& mainQueue() {
    MainQueue* queue = installedQueue.load();
    TANDREL_PRECONDITION(queue != nullptr, "no main queue is installed");
    return *queue;
}

void setMainQueue(MainQueue* queue) {
    installedQueue = queue;
}

} // namespace tandrel
