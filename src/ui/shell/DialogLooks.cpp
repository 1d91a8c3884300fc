#include "ui/shell/DialogLooks.h"

#include "model/foundation/RetiredWorkers.h"
#include "model/foundation/WorkQueue.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

namespace tandrel {

DialogLooks::DialogLooks() = default;

DialogLooks::~DialogLooks() {
    if (!queue_)
        return;
    queue_->cancelPending();
    // A look held up in the kernel is not waited for.
    retireWorker(WorkerThread("dialog-looks", [queue = std::move(queue_)]() mutable { queue.reset(); }),
                 nullptr);
}

void DialogLooks::look(std::function<Answer()> look) {
    if (!queue_)
        queue_ = std::make_shared<WorkQueue>("dialog looks", 1);
    queue_->add([look = std::move(look), alive = std::weak_ptr<bool>(alive_)] {
        Answer answer = look();
        // The weak hold is tried on the window's thread, where the dialog goes.
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application,
                [alive, answer = std::move(answer)] {
                    if (alive.lock())
                        answer();
                },
                Qt::QueuedConnection);
    });
}

} // namespace tandrel
