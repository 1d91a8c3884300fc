#pragma once
// Where the controller runs its documents' file work (see SceneDocument::FileWork). The window's
// thread neither runs a job nor waits for one: the job runs on a worker and its end comes back as an
// event on the thread that made the runner, after the call that asked for it returned. No nested
// event loop serves the window meanwhile, so nothing runs in the middle of the command that started
// the work.
//
// Only the program's end waits for jobs, and only for a bounded time: a job still under way at its
// deadline is held up where nothing reaches it (a volume frozen or a share that does not answer,
// waited for in the kernel). Such a job is let go: what follows it never runs, and its worker is
// left to end with the process (see RetiredWorkers.h). Every other worker ends before its runner.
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
    // The program is ending: runs what follows the next job under way to end, waiting for one until
    // `deadline`; false when none is under way or none ended by then.
    virtual bool endNext(std::chrono::steady_clock::time_point deadline) = 0;
    // Lets the jobs still under way go: what follows them never runs. Answers whether none was.
    virtual bool letGo() = 0;
    // Runs what follows each job under way as it ends, and the jobs those start, until none is left
    // or `deadline` passes, then lets those still under way go; answers whether none was.
    bool finish(std::chrono::steady_clock::time_point deadline) {
        while (endNext(deadline)) {
        }
        return letGo();
    }
};

// A worker thread for each job.
class BackgroundFileWork final : public FileWorkRunner {
public:
    BackgroundFileWork();
    ~BackgroundFileWork() override;
    void run(std::function<void()> job, SceneDocument::Ended ended) override;
    bool endNext(std::chrono::steady_clock::time_point deadline) override;
    bool letGo() override;

private:
    struct Job;
    struct Ends;
    // Runs what follows the job, once, unless it was let go.
    void end(std::uint64_t id);

    QObject context_;
    std::shared_ptr<Ends> ends_;
    std::map<std::uint64_t, std::unique_ptr<Job>> jobs_;
    std::uint64_t nextId_ = 0;
};

// How long file work goes before its window says it is under way.
inline constexpr std::chrono::milliseconds fileWorkLastingAfter{700};

} // namespace tandrel
