#include "ui/controls/DragLoop.h"

#include <QCoreApplication>
#include <QDrag>
#include <QPointer>

#include <utility>
#include <vector>

namespace tandrel::dragLoop {

namespace {

struct PutOff {
    QPointer<QObject> context;
    std::function<void()> then;
};

bool dragRuns = false;

std::vector<PutOff>& putOff() {
    static std::vector<PutOff> waiting;
    return waiting;
}

void runPutOff() {
    // A drag begun since holds them until its own end.
    if (dragRuns)
        return;
    for (PutOff& each : std::exchange(putOff(), {}))
        if (each.context)
            each.then();
}

} // namespace

void run(QWidget& source, std::unique_ptr<QMimeData> rows) {
    auto* drag = new QDrag(&source);
    drag->setMimeData(rows.release());
    dragRuns = true;
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    dragRuns = false;
    // Posted, not called: the view's mouse handling that began the drag is still under way.
    if (!putOff().empty())
        QMetaObject::invokeMethod(QCoreApplication::instance(), &runPutOff, Qt::QueuedConnection);
}

void afterDrag(QObject& context, std::function<void()> then) {
    // What was put off by a drag that ended comes first: its run is posted already.
    if (!dragRuns && putOff().empty()) {
        then();
        return;
    }
    if (dragRuns)
        QDrag::cancel();
    putOff().push_back({&context, std::move(then)});
}

} // namespace tandrel::dragLoop
