#pragma once
// Worker threads that their owners let go are joined on a thread of their own. A worker asked to
// stop may be in the middle of a long step (decoding a very large picture, opening media on a file
// system that is slow to answer), and what it holds (decoders, decoded pictures) is large: the
// owner, usually on the main thread, neither waits for it nor frees it. Each retired worker is
// joined as soon as its work is done, whatever the order they were let go in, so that one stuck
// worker holds back nothing else.
//
// The program owns the joining thread (RetiredWorkers, installed while it lives). Its end waits a
// bounded time for the workers still running and joins each as it ends; one still running then is
// stuck where no request to stop reaches it (a read from a mount that does not answer, waited for
// in the kernel), and is left rather than hold up the quit. The program then ends its process
// before such a worker can run past main (endProcessIfWorkersWereLeft). Without an owner, a worker
// is joined where it is let go.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace tandrel {

namespace detail {
class WorkerJoiner;
} // namespace detail

// A thread that says when its work is done, so that it can be joined then. It is named `name` (at
// most 15 characters), as are the threads its work starts, which take its name.
class WorkerThread {
public:
    WorkerThread() = default;
    WorkerThread(const std::string& name, std::function<void()> work);

    bool joinable() const { return thread_.joinable(); }

    // Threads of this kind whose work has not returned, in the process.
    static int running();

private:
    friend void retireWorker(WorkerThread worker, std::shared_ptr<const void> state);
    std::thread thread_;
    // Set, under the joiner's lock, once the work returned.
    std::shared_ptr<bool> done_;
};

class RetiredWorkers {
public:
    // How long the end waits for the workers still running.
    static constexpr std::chrono::milliseconds defaultEndWait{2000};

    // Installed for the process while it lives; one at a time.
    explicit RetiredWorkers(std::chrono::milliseconds endWait = defaultEndWait);
    ~RetiredWorkers();
    RetiredWorkers(const RetiredWorkers&) = delete;
    RetiredWorkers& operator=(const RetiredWorkers&) = delete;

    // Whether an owner's end is waiting for the workers still running: work that can stop early
    // (reading through FFmpeg, which asks between reads) stops then, to end within the wait.
    static bool ending();
    // Workers an owner's end left running, in the process.
    static int leftRunning();
    // When an owner's end left workers running, ends the process at once with `status`, its output
    // flushed: they end with it rather than wake while exit() destroys the statics they use.
    // Returns otherwise. Last in main, and at exit.
    static void endProcessIfWorkersWereLeft(int status);

private:
    std::unique_ptr<detail::WorkerJoiner> joiner_;
};

// Takes `worker`, already asked to stop (or whose work ends by itself), and `state`, released once
// the worker ended.
void retireWorker(WorkerThread worker, std::shared_ptr<const void> state);

} // namespace tandrel
