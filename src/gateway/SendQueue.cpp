/*
 * Runs submitted tasks in submission order on one worker thread, or at once on the caller in
 * callingThread mode. The pending deque is bounded by capacity_ and shared under mutex_.
 */
#include "gateway/SendQueue.h"

namespace tandrel {

SendQueue::SendQueue(Mode mode, std::size_t capacity) : mode_(mode), capacity_(capacity) {
    if (mode_ == Mode::background)
        worker_ = std::thread([this] { run(); });
}

SendQueue::~SendQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Unstarted tasks are discarded here, so the woken worker returns instead of running them.
        tasks_.clear();
    }
    changed_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

bool SendQueue::submit(Task task) {
    if (mode_ == Mode::callingThread) {
        task();
        return true;
    }
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || tasks_.size() >= capacity_)
            return false;
        tasks_.push_back(std::move(task));
    }
    changed_.notify_one();
    return true;
}

void SendQueue::run() {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (stopping_)
                return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Runs outside the lock, so submit never waits for a send to finish.
        task();
    }
}

} // namespace tandrel
