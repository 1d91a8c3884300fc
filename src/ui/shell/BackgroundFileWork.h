#pragma once
// Where the controller runs its documents' file work (see SceneDocument::FileWork). The window's
// thread neither runs a job nor waits for one: the job runs on a worker and its end comes back as an
// event on the thread that made the runner, after the call that asked for it returned. No nested
// event loop serves the window meanwhile, so nothing runs in the middle of the command that started
// the work. No worker outlives its runner: its destruction waits for every job under way.
#include "document/SceneDocument.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace tandrel {

class FileWorkRunner {
public:
    virtual ~FileWorkRunner() = default;
    virtual void run(std::function<void()> job, SceneDocument::Ended ended) = 0;
    // The program is ending: every job under way ends, and what follows each runs, before this
    // returns, as do the jobs those start.
    virtual void finish() = 0;
};

// A thread for each job.
class BackgroundFileWork final : public FileWorkRunner {
public:
    BackgroundFileWork();
    ~BackgroundFileWork() override;
    void run(std::function<void()> job, SceneDocument::Ended ended) override;
    void finish() override;

private:
    struct Job;
    // Joins the job's worker and runs what follows it, once.
    void end(std::uint64_t id);

    QObject context_;
    std::map<std::uint64_t, std::unique_ptr<Job>> jobs_;
    std::uint64_t nextId_ = 0;
};

// How long file work goes before its window says it is under way.
inline constexpr std::chrono::milliseconds fileWorkLastingAfter{700};

} // namespace tandrel
