#pragma once

// A one-shot timer as its owner holds it: cancelling the handle, or letting it go, withdraws the
// task before it runs and releases what the task holds.

#include <functional>
#include <memory>

namespace tandrel {

using Task = std::function<void()>;

// A task shared by the one who will run it and the one who may withdraw it.
class PendingTask {
public:
    explicit PendingTask(Task task) : task_(std::move(task)) {}

    // Runs the task unless it was cancelled or has run already.
    void run();
    // Withdraws the task, and tells the one who would run it (whenCancelled) so that it can let go
    // of what it keeps for the task at once.
    void cancel();
    bool isPending() const { return task_ != nullptr; }
    // `release` runs once, on the thread that cancels, when the task is cancelled before it runs.
    void whenCancelled(Task release) { release_ = std::move(release); }

private:
    Task task_;
    Task release_;
};

class TimerHandle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<PendingTask> task) : task_(std::move(task)) {}
    TimerHandle(TimerHandle&& other) noexcept = default;
    TimerHandle& operator=(TimerHandle&& other) noexcept;
    ~TimerHandle() { cancel(); }

    void cancel();
    // True until the timer has fired or been cancelled.
    bool isPending() const { return task_ && task_->isPending(); }

private:
    std::shared_ptr<PendingTask> task_;
};

} // namespace tandrel
