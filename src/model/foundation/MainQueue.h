#pragma once

// The main queue: the one thread where the model, notifications, timers and drawing run. The
// application installs an implementation over its event loop; tests install a manual one.

#include "model/foundation/TimerHandle.h"

#include <chrono>

namespace tandrel {

using Seconds = std::chrono::duration<double>;

class MainQueue {
public:
    virtual ~MainQueue() = default;

    // Runs `task` on the main thread in a later turn, after the tasks posted before it. Safe from
    // any thread.
    virtual void post(Task task) = 0;

    // Runs `task` once on the main thread after `delay` (a negative delay counts as none), unless
    // the handle is cancelled or destroyed first. Main thread only.
    [[nodiscard]] virtual TimerHandle scheduleTimer(Seconds delay, Task task) = 0;
};

// The installed main queue; calling it with none installed is a programming error.
MainQueue& mainQueue();
// Installs `queue` (not owned; it must outlive its installation); nullptr uninstalls, once every
// post through postToMainQueue that is under way has reached the queue.
void setMainQueue(MainQueue* queue);
// For worker threads whose work may end after the program's main queue is gone (at exit): posts
// `task` to the installed queue, or drops it and returns false when none is installed.
bool postToMainQueue(Task task);

} // namespace tandrel
