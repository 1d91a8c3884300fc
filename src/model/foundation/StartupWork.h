#pragma once
// Start-up work that can wait: what a program does at start that nobody on stage waits for, such as
// the first pictures of its preview and list rows, whose GL driver load and shader compiles hold
// the main thread for seconds on a loaded machine. While it is held, the main thread is left to
// the gateway's links and pushes and to the cues; unheld (the default) it runs at once. Main thread
// only.
#include "model/foundation/TimerHandle.h"

#include <string_view>

namespace tandrel::startupWork {

// Runs `task` now when start-up work is not held; else keeps it until the release, letting the
// handle go withdraws it.
[[nodiscard]] TimerHandle defer(Task task);
// Holds the work deferred from here on until release().
void hold();
// Posts each task held, in the order deferred, to the main queue, each a turn of its own, and says
// why in the log; later work runs at once. Nothing while nothing is held.
void release(std::string_view why);
bool isHeld();

} // namespace tandrel::startupWork
