#pragma once
// A named queue of background work run by at most a fixed number of threads at once, in the order
// added. Work that has not started can be withdrawn; work that runs is finished, also when the
// queue stops or goes away (both wait for it). Once stopped, what still waits is dropped and what is
// added later too: a queue shared with work that may come after its owner has gone drops that work.
#include "model/foundation/TimerHandle.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tandrel {

class WorkQueue {
public:
    WorkQueue(std::string name, int maximumConcurrentTasks);
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    const std::string& name() const { return name_; }
    // Threads are started on first use, up to the maximum.
    void add(Task task);
    // Withdraws the work that has not started.
    void cancelPending();
    // Whether no work waits or runs.
    bool isIdle();
    // Drops the work that waits, waits for the work under way and joins the threads. Only by the
    // owner; the destructor stops too.
    void stop();

private:
    void work();

    const std::string name_;
    const int maximumConcurrentTasks_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Task> pending_;
    std::vector<std::thread> threads_;
    int idleThreads_ = 0;
    bool closing_ = false;
};

} // namespace tandrel
