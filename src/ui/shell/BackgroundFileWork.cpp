#include "ui/shell/BackgroundFileWork.h"

#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <thread>

namespace tandrel {

void runInBackground(const std::function<void()>& job, const std::function<void()>& lasting) {
    QEventLoop loop;
    QTimer lastingTimer;
    lastingTimer.setSingleShot(true);
    if (lasting) {
        QObject::connect(&lastingTimer, &QTimer::timeout, &loop, lasting);
        lastingTimer.start(fileWorkLastingAfter);
    }
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // The loop also ends early when the program is quitting: the job is waited for all the same.
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace tandrel
