#pragma once
// A main queue served by a thread of its own, for tests in which other threads (HTTP request
// threads, workers) wait for the main thread. The test can hold the loop to see what waits on it;
// timers run on the loop when due, unless it is held.
#include "model/foundation/MainQueue.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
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
    TimerHandle scheduleTimer(Seconds delay, Task task) override {
        auto pending = std::make_shared<PendingTask>(std::move(task));
        {
            std::lock_guard lock(mutex_);
            timers_.emplace(Clock::now() +
                                std::chrono::duration_cast<Clock::duration>(std::max(delay, Seconds(0))),
                            pending);
        }
        changed_.notify_all();
        return TimerHandle(pending);
    }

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
    using Clock = std::chrono::steady_clock;

    bool timerDue() const { return !timers_.empty() && timers_.begin()->first <= Clock::now(); }

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            const auto ready = [&] { return finished_ || (!held_ && (!tasks_.empty() || timerDue())); };
            if (timers_.empty() || held_)
                changed_.wait(lock, ready);
            else
                changed_.wait_until(lock, timers_.begin()->first, ready);
            if (finished_ && tasks_.empty())
                return;
            if (held_ && !finished_)
                continue;
            if (tasks_.empty()) {
                if (!timerDue())
                    continue;
                tasks_.push_back([timer = timers_.begin()->second] { timer->run(); });
                timers_.erase(timers_.begin());
            }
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
    std::multimap<Clock::time_point, std::shared_ptr<PendingTask>> timers_;
    bool held_ = false;
    bool finished_ = false;
    std::thread thread_;
};

} // namespace tandrel
