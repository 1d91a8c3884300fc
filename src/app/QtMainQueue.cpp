#include "app/QtMainQueue.h"

#include <QCoreApplication>
#include <QEvent>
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
    ++pending_;
    // Given back as the task starts to run, or as Qt drops it unrun, whichever comes first.
    std::shared_ptr<std::atomic<std::size_t>> ticket(&pending_,
                                                     [](std::atomic<std::size_t>* pending) { --*pending; });
    QMetaObject::invokeMethod(
        context_.get(),
        [task = std::move(task), ticket = std::move(ticket)]() mutable {
            ticket.reset();
            task();
        },
        Qt::QueuedConnection);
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

void QtMainQueue::uninstall() {
    while (pending_ > 0 || liveTimerCount() > 0) {
        qDeleteAll(context_->findChildren<QTimer*>(Qt::FindDirectChildrenOnly));
        QCoreApplication::removePostedEvents(context_.get(), QEvent::MetaCall);
    }
    setMainQueue(nullptr);
}

std::size_t QtMainQueue::liveTimerCount() const {
    return std::size_t(context_->findChildren<QTimer*>(Qt::FindDirectChildrenOnly).size());
}

} // namespace tandrel
