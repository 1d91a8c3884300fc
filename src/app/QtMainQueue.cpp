#include "app/QtMainQueue.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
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
    auto* timer = new QTimer(context_.get());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, pending] {
        timer->deleteLater();
        pending->run();
    });
    // A cancelled timer leaves Qt's timers at once: a timeout re-armed again and again would
    // otherwise keep every cancelled one until it fell due, each making the next one dearer.
    pending->whenCancelled([guard = QPointer<QTimer>(timer)] {
        QTimer* held = guard.data(); // none once the queue is gone
        if (!held)
            return;
        if (QThread::currentThread() == held->thread())
            delete held;
        else
            held->deleteLater();
    });
    timer->start(milliseconds);
    return TimerHandle(pending);
}

std::size_t QtMainQueue::liveTimerCount() const {
    return std::size_t(context_->findChildren<QTimer*>(Qt::FindDirectChildrenOnly).size());
}

} // namespace tandrel
