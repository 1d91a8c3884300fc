/*
 * Runs a test's main-queue tasks only on demand: post appends under the mutex, runOneTurn takes
 * the whole pending deque at once so tasks posted meanwhile wait for the next turn, and drain
 * repeats turns until nothing is pending.
 */
#include "support/ManualMainQueue.h"

#include <gtest/gtest.h>

namespace tandrel {

void ManualMainQueue::post(Task task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
}

std::size_t ManualMainQueue::runOneTurn() {
    std::deque<Task> turn;
    {
        std::lock_guard lock(mutex_);
        // The swap lets the turn run its tasks with the lock released, so a task can post again
        // without deadlocking.
        turn.swap(tasks_);
    }
    for (Task& task : turn)
        task();
    return turn.size();
}

std::size_t ManualMainQueue::drain() {
    constexpr int maximumTurns = 10000;
    std::size_t ran = 0;
    for (int turn = 0; turn < maximumTurns; ++turn) {
        if (pendingTaskCount() == 0)
            return ran;
        ran += runOneTurn();
    }
    ADD_FAILURE() << "the main queue still has tasks after " << maximumTurns << " turns";
    return ran;
}

std::size_t ManualMainQueue::pendingTaskCount() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

FakeMainThread::FakeMainThread() {
    setHostClock(&clock);
    setMainQueue(&queue);
}

FakeMainThread::~FakeMainThread() {
    setMainQueue(nullptr);
    setHostClock(nullptr);
}

} // namespace tandrel
