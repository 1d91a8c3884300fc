/*
 * Runs workers on named threads. Each worker sets its own done flag under a shared mutex when its
 * work returns. retireWorker hands a worker's thread, flag and state to the installed joiner, or
 * joins the worker in place when no joiner is installed. The joiner thread sleeps on the shared
 * condition variable and joins done workers in whatever order they finish. On end(), it waits at
 * most endWait for the rest, then detaches those and counts them. Process-wide atomics tell other
 * code how many workers run, whether an end is waiting, and how many were left.
 */
#include "model/foundation/RetiredWorkers.h"

#include "model/foundation/ProcessInstallation.h"
#include "model/foundation/Topic.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <pthread.h>

namespace tandrel {

namespace {

std::atomic<int> workingThreads = 0;
// Only grows, once for each end that detaches stuck workers; any nonzero value makes
// endProcessIfWorkersWereLeft end the process.
std::atomic<int> workersLeft = 0;
std::atomic<bool> ownerEnding = false;

// What workers tell the joiner their end through. Each worker holds it too, so that one left to
// end on its own still finds it.
struct Ends {
    std::mutex mutex;
    std::condition_variable changed;
};

std::shared_ptr<Ends> sharedEnds() {
    // The static shared_ptr is never destroyed, so sharedEnds() still works during exit, and each
    // copy handed out keeps the Ends alive by itself.
    static const auto& ends = *new std::shared_ptr<Ends>(std::make_shared<Ends>());
    return ends;
}

} // namespace

class detail::WorkerJoiner {
public:
    explicit WorkerJoiner(std::chrono::milliseconds endWait)
        : endWait_(endWait), thread_([this] { run(); }) {}

    void add(std::thread worker, std::shared_ptr<bool> done, std::shared_ptr<const void> state) {
        {
            std::lock_guard lock(ends_->mutex);
            retired_.push_back({std::move(worker), std::move(done), std::move(state)});
        }
        ends_->changed.notify_all();
    }

    void end() {
        {
            std::lock_guard lock(ends_->mutex);
            // Set under the lock, so run() cannot miss it between testing its wait condition and
            // going to sleep.
            ending_ = true;
        }
        // Stays true while the join below waits, so work that polls ending() can stop within the
        // wait.
        ownerEnding = true;
        ends_->changed.notify_all();
        // Returns once every retired worker is joined, or once the wait ran out and the remaining
        // workers were detached.
        thread_.join();
        ownerEnding = false;
    }

private:
    struct Retired {
        std::thread worker;
        std::shared_ptr<bool> done;
        std::shared_ptr<const void> state;
    };

    static bool isDone(const Retired& retired) { return *retired.done; }

    void run() {
        std::unique_lock lock(ends_->mutex);
        std::optional<std::chrono::steady_clock::time_point> deadline;
        auto anyDone = [this] { return std::any_of(retired_.begin(), retired_.end(), isDone); };
        for (;;) {
            if (!deadline) {
                // Sleeps until a worker is done or end() is called. The first wake after ending
                // sets the deadline once: end() at time t gives t + 2000 ms with the default wait.
                ends_->changed.wait(lock, [&] { return ending_ || anyDone(); });
                if (ending_)
                    deadline = std::chrono::steady_clock::now() + endWait_;
            } else if (!ends_->changed.wait_until(lock, *deadline, anyDone)) {
                // Reached when the deadline passed with no retired worker done, so the remaining
                // workers are abandoned.
                break;
            }
            joinFinished(lock);
            // With ending set and no worker left, the end completes without detaching anything.
            if (ending_ && retired_.empty())
                return;
        }
        abandonTheRest(lock);
    }

    void joinFinished(std::unique_lock<std::mutex>& lock) {
        std::vector<Retired> finished;
        // Moves the done workers to the tail and keeps the rest in order. They leave retired_
        // before the unlock, so add() can append in the meantime.
        auto split = std::stable_partition(retired_.begin(), retired_.end(),
                                           [](const Retired& r) { return !isDone(r); });
        std::move(split, retired_.end(), std::back_inserter(finished));
        retired_.erase(split, retired_.end());
        // The joins, and the freeing of each worker's state, run without the lock, so add() and
        // the workers setting done are not held up by them.
        lock.unlock();
        for (Retired& r : finished)
            r.worker.join();
        finished.clear();
        lock.lock();
    }

    // The workers still running are stuck where no request to stop reaches them; each holds what
    // its work uses.
    void abandonTheRest(std::unique_lock<std::mutex>& lock) {
        std::vector<Retired> stuck = std::exchange(retired_, {});
        lock.unlock();
        // Counted before the detach, so the count is complete by the time end() returns.
        workersLeft += int(stuck.size());
        for (Retired& r : stuck)
            r.worker.detach();
        logTopic(LogLevel::warning, Topic::playback, stuck.size(),
                 "worker threads still busy at the end are left, to end with the process");
    }

    const std::chrono::milliseconds endWait_;
    std::shared_ptr<Ends> ends_ = sharedEnds();
    std::vector<Retired> retired_;
    bool ending_ = false;
    // Last: it starts once the rest is set up.
    std::thread thread_;
};

namespace {
ProcessInstallation<detail::WorkerJoiner> retiredWorkersJoiner;
} // namespace

WorkerThread::WorkerThread(const std::string& name, std::function<void()> work)
    : done_(std::make_shared<bool>(false)) {
    // Counted before the thread starts, so running() already includes a worker whose thread has
    // not begun.
    ++workingThreads;
    // The lambda owns copies of done and the Ends, so neither depends on this WorkerThread or the
    // joiner still existing.
    thread_ = std::thread([name, work = std::move(work), done = done_, ends = sharedEnds()]() mutable {
        ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
        work();
        // What the work captured goes before the joiner hears of the end.
        work = nullptr;
        --workingThreads;
        {
            // Set under the shared mutex, so the joiner, which tests its wait condition under that
            // mutex, cannot miss the notification.
            std::lock_guard lock(ends->mutex);
            *done = true;
        }
        ends->changed.notify_all();
    });
}

int WorkerThread::running() {
    return workingThreads.load();
}

RetiredWorkers::RetiredWorkers(std::chrono::milliseconds endWait)
    : joiner_(std::make_unique<detail::WorkerJoiner>(endWait)) {
    // A second live RetiredWorkers fails this precondition and stops the program.
    retiredWorkersJoiner.install(*joiner_, "retired workers have an owner already");
}

RetiredWorkers::~RetiredWorkers() {
    // Uninstalled first, so a worker retired during the end is joined by its caller and is not
    // added to a joiner that is ending.
    retiredWorkersJoiner.uninstall();
    joiner_->end();
}

bool RetiredWorkers::ending() {
    return ownerEnding.load();
}

int RetiredWorkers::leftRunning() {
    return workersLeft.load();
}

void RetiredWorkers::endProcessIfWorkersWereLeft(int status) {
    if (workersLeft == 0)
        return;
    // _Exit runs no atexit handlers or static destructors, so every stdio stream is flushed
    // beforehand.
    std::fflush(nullptr);
    std::_Exit(status);
}

void retireWorker(WorkerThread worker, std::shared_ptr<const void> state) {
    // An empty or already retired worker has nothing to join.
    if (!worker.thread_.joinable())
        return;
    bool handedOver = false;
    // Handed over under the installation's lock, so the joiner cannot end between the null check
    // and add().
    retiredWorkersJoiner.withOwner([&](detail::WorkerJoiner* owner) {
        if (owner) {
            owner->add(std::move(worker.thread_), std::move(worker.done_), std::move(state));
            handedOver = true;
        }
    });
    if (!handedOver)
        worker.thread_.join();
}

} // namespace tandrel
