#include "ui/shell/BackgroundFileWork.h"

#include <QMetaObject>

#include <exception>
#include <thread>

namespace tandrel {

struct BackgroundFileWork::Job {
    SceneDocument::Ended ended;
    std::exception_ptr failure;
    std::thread worker;
};

BackgroundFileWork::BackgroundFileWork() = default;

BackgroundFileWork::~BackgroundFileWork() {
    for (auto& [id, job] : jobs_)
        job->worker.join();
}

void BackgroundFileWork::run(std::function<void()> job, SceneDocument::Ended ended) {
    const std::uint64_t id = nextId_++;
    auto& entry = *jobs_.emplace(id, std::make_unique<Job>(Job{std::move(ended), nullptr, {}})).first->second;
    entry.worker = std::thread([this, id, &entry, job = std::move(job)] {
        try {
            job();
        } catch (...) {
            entry.failure = std::current_exception();
        }
        QMetaObject::invokeMethod(
            &context_, [this, id] { end(id); }, Qt::QueuedConnection);
    });
}

void BackgroundFileWork::end(std::uint64_t id) {
    auto found = jobs_.find(id);
    if (found == jobs_.end())
        return; // ended by finish()
    std::unique_ptr<Job> job = std::move(found->second);
    jobs_.erase(found);
    job->worker.join();
    job->ended(job->failure);
}

void BackgroundFileWork::finish() {
    while (!jobs_.empty())
        end(jobs_.begin()->first);
}

} // namespace tandrel
