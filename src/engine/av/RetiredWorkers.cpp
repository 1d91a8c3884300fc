#include "engine/av/RetiredWorkers.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace tandrel::av {

namespace {

// Set once the joiner has ended with the process: a worker let go after that (by an owner that
// itself ends with the process) is joined where it is let go.
std::atomic<bool> joinerEnded = false;

class Joiner {
public:
    Joiner() : thread_([this] { run(); }) {}

    ~Joiner() {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        wake_.notify_all();
        thread_.join();
        joinerEnded = true;
    }

    void add(std::thread worker, std::shared_ptr<const void> state) {
        {
            std::lock_guard lock(mutex_);
            retired_.push_back({std::move(worker), std::move(state)});
        }
        wake_.notify_all();
    }

private:
    struct Retired {
        std::thread worker;
        std::shared_ptr<const void> state;
    };

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return ending_ || !retired_.empty(); });
            if (retired_.empty())
                return;
            Retired next = std::move(retired_.front());
            retired_.pop_front();
            lock.unlock();
            next.worker.join();
            next.state.reset();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Retired> retired_;
    bool ending_ = false;
    // Last: it starts once the rest is set up.
    std::thread thread_;
};

} // namespace

void retireWorker(std::thread worker, std::shared_ptr<const void> state) {
    if (joinerEnded) {
        worker.join();
        return;
    }
    static Joiner joiner;
    joiner.add(std::move(worker), std::move(state));
}

} // namespace tandrel::av
