#include "ui/shell/BackgroundFileWork.h"

#include "model/foundation/RetiredWorkers.h"

#include <QMetaObject>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <set>

namespace tandrel {

// What a worker tells its runner through; each worker holds it, so that one let go still finds it.
struct BackgroundFileWork::Ends {
    // Runs each job on a worker thread of its own, keyed in jobs_ by an id that counts up from
    // zero. A worker that returns puts its id in the shared Ends set, under its mutex, and queues
    // end() onto context_'s thread. end() takes the job out of jobs_, retires its worker and then
    // calls its ended callback, unless the job was let go. endNext() and the destructor both wait
    // on the condition variable for those done ids.
    std::mutex mutex;
    std::condition_variable changed;
    // Ids of the jobs that have returned; end() erases them again.
    std::set<std::uint64_t> done;
    bool runnerGone = false;
};

struct BackgroundFileWork::Job {
    SceneDocument::Ended ended;
    // Shared with the worker, so the worker can still store the exception after a let-go Job is
    // destroyed along with the runner.
    std::shared_ptr<std::exception_ptr> failure = std::make_shared<std::exception_ptr>();
    WorkerThread worker;
    bool letGo = false;
};

BackgroundFileWork::BackgroundFileWork() : ends_(std::make_shared<Ends>()) {}

BackgroundFileWork::~BackgroundFileWork() {
    std::unique_lock lock(ends_->mutex);
    ends_->runnerGone = true;
    // Jobs that were let go are left out of this wait, since they may never return.
    ends_->changed.wait(lock, [this] {
        for (const auto& [id, job] : jobs_)
            if (!job->letGo && !ends_->done.contains(id))
                return false;
        return true;
    });
    lock.unlock();
    // Those done are joined at once; one let go is left to the program's end.
    for (auto& [id, job] : jobs_)
        retireWorker(std::move(job->worker), nullptr);
}

void BackgroundFileWork::run(std::function<void()> job, SceneDocument::Ended ended) {
    const std::uint64_t id = nextId_++;
    auto entry = std::make_unique<Job>();
    entry->ended = std::move(ended);
    entry->worker = WorkerThread(
        "file work", [this, id, ends = ends_, failure = entry->failure, job = std::move(job)]() mutable {
            try {
                job();
            } catch (...) {
                *failure = std::current_exception();
            }
            // What the job holds (a save's snapshot reads the staging folders) goes before its end is told.
            job = nullptr;
            std::lock_guard lock(ends->mutex);
            ends->done.insert(id);
            ends->changed.notify_all();
            // Once the destructor has begun, no end is queued, as the runner and its context_ are
            // going away.
            if (!ends->runnerGone)
                QMetaObject::invokeMethod(
                    &context_, [this, id] { end(id); }, Qt::QueuedConnection);
        });
    jobs_.emplace(id, std::move(entry));
}

void BackgroundFileWork::end(std::uint64_t id) {
    {
        std::lock_guard lock(ends_->mutex);
        // A job ended by endNext still has its queued end arriving later; that call finds no entry
        // and returns below.
        ends_->done.erase(id);
    }
    auto found = jobs_.find(id);
    if (found == jobs_.end())
        return; // ended by finish()
    std::unique_ptr<Job> job = std::move(found->second);
    jobs_.erase(found);
    retireWorker(std::move(job->worker), nullptr);
    if (!job->letGo)
        job->ended(*job->failure);
}

bool BackgroundFileWork::endNext(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(ends_->mutex);
    auto firstDone = [this]() -> std::optional<std::uint64_t> {
        for (std::uint64_t id : ends_->done)
            if (jobs_.contains(id))
                return id;
        return std::nullopt;
    };
    // With no jobs left it answers false at once, without waiting for the deadline.
    if (jobs_.empty() || !ends_->changed.wait_until(lock, deadline, [&] { return firstDone().has_value(); }))
        return false;
    const std::uint64_t id = *firstDone();
    lock.unlock();
    end(id);
    return true;
}

bool BackgroundFileWork::letGo() {
    for (auto& [id, job] : jobs_)
        job->letGo = true;
    return jobs_.empty();
}

} // namespace tandrel
