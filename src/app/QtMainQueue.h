#pragma once

// The main queue over the Qt event loop of the application's main thread: posted tasks are queued
// events, timers are precise single-shot QTimers. Create it on the main thread once the
// QCoreApplication exists, and install it with setMainQueue.

#include "model/foundation/MainQueue.h"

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

private:
    // Lives on the main thread: what is queued to it runs there, and goes when the queue goes.
    std::unique_ptr<QObject> context_;
};

} // namespace tandrel
