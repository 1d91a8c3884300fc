#include "engine/av/RetiredWorkers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

namespace tandrel::av {

namespace {

// Set once the joiner has ended with the process: a worker let go after that (by an owner that
// itself ends with the process) is joined where it is let go.
std::atomic<bool> joinerEnded = false;

std::atomic<int> workingThreads = 0;

// What workers tell the joiner their end through. Each worker holds it too, so that one ending
// after the joiner (at exit) still finds it.
struct Ends {
    std::mutex mutex;
    std::condition_variable changed;
};

std::shared_ptr<Ends> sharedEnds() {
    static const auto ends = std::make_shared<Ends>();
    return ends;
}

class Joiner {
public:
    Joiner() : thread_([this] { run(); }) {}

    ~Joiner() {
        {
            std::lock_guard lock(ends_->mutex);
            ending_ = true;
        }
        ends_->changed.notify_all();
        thread_.join();
        joinerEnded = true;
    }

    void add(std::thread worker, std::shared_ptr<bool> done, std::shared_ptr<const void> state) {
        {
            std::lock_guard lock(ends_->mutex);
            retired_.push_back({std::move(worker), std::move(done), std::move(state)});
        }
        ends_->changed.notify_all();
    }

private:
    struct Retired {
        std::thread worker;
        std::shared_ptr<bool> done;
        std::shared_ptr<const void> state;
    };

    void run() {
        std::unique_lock lock(ends_->mutex);
        for (;;) {
            auto isDone = [](const Retired& r) { return *r.done; };
            ends_->changed.wait(lock, [&] {
                return std::any_of(retired_.begin(), retired_.end(), isDone) || (ending_ && retired_.empty());
            });
            if (retired_.empty())
                return;
            std::vector<Retired> finished;
            auto split = std::stable_partition(retired_.begin(), retired_.end(),
                                               [&](const Retired& r) { return !isDone(r); });
            std::move(split, retired_.end(), std::back_inserter(finished));
            retired_.erase(split, retired_.end());
            lock.unlock();
            for (Retired& r : finished)
                r.worker.join();
            finished.clear();
            lock.lock();
        }
    }

    std::shared_ptr<Ends> ends_ = sharedEnds();
    std::vector<Retired> retired_;
    bool ending_ = false;
    // Last: it starts once the rest is set up.
    std::thread thread_;
};

} // namespace

WorkerThread::WorkerThread(std::function<void()> work) : done_(std::make_shared<bool>(false)) {
    ++workingThreads;
    thread_ = std::thread([work = std::move(work), done = done_, ends = sharedEnds()]() mutable {
        work();
        // What the work captured goes before the joiner hears of the end.
        work = nullptr;
        --workingThreads;
        {
            std::lock_guard lock(ends->mutex);
            *done = true;
        }
        ends->changed.notify_all();
    });
}

int WorkerThread::running() {
    return workingThreads.load();
}

void retireWorker(WorkerThread worker, std::shared_ptr<const void> state) {
    if (joinerEnded) {
        worker.thread_.join();
        return;
    }
    static Joiner joiner;
    joiner.add(std::move(worker.thread_), std::move(worker.done_), std::move(state));
}

} // namespace tandrel::av
