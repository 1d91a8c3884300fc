#pragma once
// Worker threads that their owners let go are joined on a thread of their own. A worker asked to
// stop may be in the middle of a long step (decoding a very large picture), and what it holds
// (decoders, decoded pictures) is large: the owner, usually on the main thread, neither waits for
// it nor frees it. Each retired worker is joined as soon as its work is done, whatever the order
// they were let go in, so that one stuck worker holds back nothing else. The joining thread ends
// with the process, once every worker handed to it ended.

#include <functional>
#include <memory>
#include <thread>

namespace tandrel::av {

// A thread that says when its work is done, so that it can be joined then.
class WorkerThread {
public:
    WorkerThread() = default;
    explicit WorkerThread(std::function<void()> work);

    bool joinable() const { return thread_.joinable(); }
    // Lets the thread end on its own (one that may wait where no request to stop reaches it).
    void detach() { thread_.detach(); }

    // Threads of this kind whose work has not returned, in the process.
    static int running();

private:
    friend void retireWorker(WorkerThread worker, std::shared_ptr<const void> state);
    std::thread thread_;
    // Set, under the joiner's lock, once the work returned.
    std::shared_ptr<bool> done_;
};

// Takes `worker`, already asked to stop, and `state`, released once the worker ended.
void retireWorker(WorkerThread worker, std::shared_ptr<const void> state);

} // namespace tandrel::av
