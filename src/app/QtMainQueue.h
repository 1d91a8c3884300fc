#pragma once

// The main queue over the Qt event loop of the application's main thread: posted tasks are queued
// events, timers are precise single-shot QTimers. Create it on the main thread once the
// QCoreApplication exists, install it with setMainQueue, and end its installation with uninstall.

#include "model/foundation/MainQueue.h"

#include <atomic>
#include <cstddef>
#include <memory>

class QObject;

namespace tandrel {

class QtMainQueue final : public MainQueue {
public:
    QtMainQueue();
    ~QtMainQueue() override;

    void post(Task task) override;
    TimerHandle scheduleTimer(Seconds delay, Task task) override;
    // The timers Qt holds for this queue: those scheduled and neither fired nor cancelled.
    std::size_t liveTimerCount() const;
    // Uninstalls this queue, the installed one: first drops every posted task that has not run and
    // every timer that has not fired, and then what their ends post in turn, until nothing is
    // pending. What a dropped task holds ends while this is still installed: its end may post, as
    // ends do (a cancellation told a turn later), without finding no queue. Main thread.
    void uninstall();

private:
    // Posted tasks neither run nor dropped yet.
    std::atomic<std::size_t> pending_ = 0;
    // Lives on the main thread: what is queued to it runs there, and goes when the queue goes.
    std::unique_ptr<QObject> context_;
};

} // namespace tandrel
