/*
 * Runs added tasks in order on worker threads that start lazily, up to the maximum. Each worker
 * loops in work: it takes the front task under mutex_, runs it unlocked, then locks again. add,
 * cancelPending and isIdle share pending_, threads_ and idleThreads_ under the same mutex. stop
 * sets closing_, after which add ignores tasks and workers return at their next wait.
 */
#include "model/foundation/WorkQueue.h"

namespace tandrel {

WorkQueue::WorkQueue(std::string name, int maximumConcurrentTasks)
    : name_(std::move(name)), maximumConcurrentTasks_(maximumConcurrentTasks) {}

WorkQueue::~WorkQueue() {
    stop();
}

void WorkQueue::stop() {
    std::deque<Task> dropped;
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        dropped.swap(pending_);
        // Threads are moved out and joined only after unlocking, because each worker needs the
        // mutex to see closing_ and return; a second stop finds threads_ empty and joins nothing.
        threads.swap(threads_);
    }
    changed_.notify_all();
    for (auto& thread : threads)
        thread.join();
}

void WorkQueue::add(Task task) {
    {
        std::lock_guard lock(mutex_);
        if (closing_)
            return;
        pending_.push_back(std::move(task));
        // A thread starts only when none is waiting and the cap allows; otherwise a waiting worker
        // picks the task up after notify_one.
        if (idleThreads_ == 0 && static_cast<int>(threads_.size()) < maximumConcurrentTasks_)
            threads_.emplace_back([this] { work(); });
    }
    changed_.notify_one();
}

void WorkQueue::cancelPending() {
    std::lock_guard lock(mutex_);
    pending_.clear();
}

bool WorkQueue::isIdle() {
    std::lock_guard lock(mutex_);
    return pending_.empty() && idleThreads_ == static_cast<int>(threads_.size());
}

void WorkQueue::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idleThreads_;
        changed_.wait(lock, [&] { return closing_ || !pending_.empty(); });
        --idleThreads_;
        if (closing_)
            return;
        Task task = std::move(pending_.front());
        pending_.pop_front();
        lock.unlock();
        task();
        task = nullptr; // what it held goes here, off the lock
        lock.lock();
    }
}

} // namespace tandrel
