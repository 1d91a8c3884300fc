#pragma once
// The end of a file-work queue whose volume may not answer (a frozen disk, a share gone away): the
// main thread waits for it at most a bound, then drops what has not started and lets the running
// step go to a retired worker, where it ends with the process or whenever its volume answers.
#include "model/foundation/TimerHandle.h"
#include "model/foundation/WorkQueue.h"

#include <chrono>
#include <memory>

namespace tandrel {

// Runs `last` (when given) after the work already added and waits for it at most `wait`. Returns
// whether it ran within the bound; otherwise the queue was let go as above.
bool endQueueWithin(std::shared_ptr<WorkQueue> queue, std::chrono::milliseconds wait, Task last = {});

} // namespace tandrel
