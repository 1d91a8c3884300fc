#pragma once
// A main queue served by a thread of its own, for tests in which other threads (HTTP request
// threads, workers) wait for the main thread. The test can hold the loop to see what waits on it.
#include "model/foundation/MainQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace tandrel {

class MainThreadLoop final : public MainQueue {
public:
    MainThreadLoop() : thread_([this] { run(); }) {}
    ~MainThreadLoop() override {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
            held_ = false;
        }
        changed_.notify_all();
        thread_.join();
    }

    void post(Task task) override {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        changed_.notify_all();
    }
    TimerHandle scheduleTimer(Seconds, Task) override { throw std::logic_error("no timers on this loop"); }

    // While held, posted tasks wait.
    void hold(bool held) {
        {
            std::lock_guard lock(mutex_);
            held_ = held;
        }
        changed_.notify_all();
    }
    std::thread::id threadId() const { return thread_.get_id(); }

    // Waits until every task posted so far has run.
    void sync() {
        std::mutex doneMutex;
        std::condition_variable doneChanged;
        bool done = false;
        post([&] {
            std::lock_guard lock(doneMutex);
            done = true;
            doneChanged.notify_all();
        });
        std::unique_lock lock(doneMutex);
        doneChanged.wait(lock, [&] { return done; });
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return finished_ || (!held_ && !tasks_.empty()); });
            if (finished_ && tasks_.empty())
                return;
            if (held_ && !finished_)
                continue;
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Task> tasks_;
    bool held_ = false;
    bool finished_ = false;
    std::thread thread_;
};

} // namespace tandrel
