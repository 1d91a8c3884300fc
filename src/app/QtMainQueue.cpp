#include "app/QtMainQueue.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace tandrel {

QtMainQueue::QtMainQueue() : context_(std::make_unique<QObject>()) {}

QtMainQueue::~QtMainQueue() = default;

void QtMainQueue::post(Task task) {
    QMetaObject::invokeMethod(context_.get(), std::move(task), Qt::QueuedConnection);
}

TimerHandle QtMainQueue::scheduleTimer(Seconds delay, Task task) {
    auto pending = std::make_shared<PendingTask>(std::move(task));
    // Whole milliseconds, rounded up: a timer never fires early.
    auto milliseconds =
        std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(delay));
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, context_.get(), [pending] { pending->run(); });
    return TimerHandle(pending);
}

} // namespace tandrel
