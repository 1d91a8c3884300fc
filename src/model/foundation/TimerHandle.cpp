#include "model/foundation/TimerHandle.h"

#include <utility>

namespace tandrel {

void PendingTask::run() {
    // Taken out first: the task may cancel its own handle, and runs at most once.
    Task task = std::move(task_);
    task_ = nullptr;
    release_ = nullptr;
    if (task)
        task();
}

void PendingTask::cancel() {
    if (!task_)
        return;
    task_ = nullptr;
    if (Task release = std::exchange(release_, nullptr))
        release();
}

TimerHandle& TimerHandle::operator=(TimerHandle&& other) noexcept {
    if (this != &other) {
        cancel();
        task_ = std::move(other.task_);
    }
    return *this;
}

void TimerHandle::cancel() {
    if (task_)
        task_->cancel();
    task_.reset();
}

} // namespace tandrel
