#include "ui/shell/BackgroundFileWork.h"

#include <QEventLoop>
#include <QTimer>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace tandrel {

void BackgroundFileWork::run(const std::function<void()>& job, const std::function<void()>& lasting) {
    struct Outcome {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        std::exception_ptr failure;
    };
    auto outcome = std::make_shared<Outcome>();
    QEventLoop loop;
    QTimer lastingTimer;
    lastingTimer.setSingleShot(true);
    if (lasting) {
        QObject::connect(&lastingTimer, &QTimer::timeout, &loop, lasting);
        lastingTimer.start(lastingAfter);
    }
    worker_.add([&job, &loop, outcome] {
        std::exception_ptr failure;
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
        // The loop is told before the job counts as done: the caller's frame, and the loop in it,
        // stay until then.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        std::lock_guard lock(outcome->mutex);
        outcome->failure = failure;
        outcome->done = true;
        outcome->ended.notify_all();
    });
    loop.exec();
    // The loop also ends when the program is quitting: the job is waited for all the same.
    std::unique_lock lock(outcome->mutex);
    outcome->ended.wait(lock, [&] { return outcome->done; });
    if (outcome->failure)
        std::rethrow_exception(outcome->failure);
}

} // namespace tandrel
