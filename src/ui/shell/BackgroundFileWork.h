#pragma once
// The documents' file work away from the window's thread (see SceneDocument::FileWork): each job
// runs on one worker, in the order given, while the window's events (menus, keys, cue timers, the
// players' traffic) go on being served; the caller goes on once its job ended. A copy of gigabytes
// across volumes holds the window no longer than one of its turns.
#include "model/foundation/WorkQueue.h"

#include <chrono>
#include <functional>

namespace tandrel {

class BackgroundFileWork {
public:
    BackgroundFileWork() = default;
    // Waits for the job under way.
    ~BackgroundFileWork() { worker_.stop(); }
    BackgroundFileWork(const BackgroundFileWork&) = delete;
    BackgroundFileWork& operator=(const BackgroundFileWork&) = delete;

    // Runs `job` on the worker and returns once it ended, throwing on what it threw. `lasting`, when
    // given, runs on this thread once the job has taken `lastingAfter` (to show progress).
    void run(const std::function<void()>& job, const std::function<void()>& lasting = {});
    static constexpr std::chrono::milliseconds lastingAfter{700};

private:
    WorkQueue worker_{"Document files", 1};
};

} // namespace tandrel
