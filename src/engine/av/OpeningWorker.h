#pragma once
// The decoders' worker threads open their media themselves. Opening a local file may wait on the
// file system (a mount that does not answer), and reading a file's streams may decode a first
// picture (a very large one takes long), where a request to stop reaches it late or not at all; so
// an owner never waits for its worker: the worker is let go (see RetiredWorkers), holding only the
// state it shares with its owner.
//
// Whatever ends the program, its workers end before its statics are destroyed. An owner ends its
// worker when it goes; an exit() in the middle of the run destroys no owner, so every live owner's
// worker is findable (LiveWorkers) and ended there too, before the retired workers are joined.

#include "engine/av/FFmpegInput.h"
#include "model/foundation/RetiredWorkers.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace tandrel::av {

struct OpeningWorker {
    WorkerThread thread;

    // Worker: the decoder `open` makes of `url`; none when the worker was asked to stop first.
    // Throws DecodeError (see requireRegularFile).
    template <class Open> auto open(const std::string& url, const std::atomic<bool>& stopping, Open open) {
        if (stopping)
            return decltype(open())();
        requireRegularFile(url);
        return open();
    }

    // Owner: asks the worker of `state` (holding it as `worker`, with the `mutex` and `wake` its
    // waits use and the `stopping` they read) to stop and lets it go, with `state` released once it
    // ended. Again, it does nothing.
    template <class State> static void stop(std::shared_ptr<State> state) {
        {
            // Under the lock the worker's wait reads it under, or the wake may come before it waits.
            std::lock_guard lock(state->mutex);
            state->stopping = true;
        }
        state->wake.notify_all();
        OpeningWorker& worker = state->worker;
        worker.end(std::move(state));
    }

    // Owner, once it has asked the worker to stop: lets it go, with `state` released once it ended.
    void end(std::shared_ptr<const void> state) { retireWorker(std::move(thread), std::move(state)); }
};

// The workers of the owners alive in the process, each findable while its entry lives.
class LiveWorkers {
public:
    class Entry {
    public:
        // Stops the worker of `state` when every live worker is stopped.
        template <class State>
        explicit Entry(const std::shared_ptr<State>& state)
            : Entry(std::function<void()>([weak = std::weak_ptr<State>(state)] {
                  if (auto live = weak.lock())
                      OpeningWorker::stop(std::move(live));
              })) {}
        // Runs `stop` (main thread) when every live worker is stopped: for an owner that joins its
        // worker itself.
        explicit Entry(std::function<void()> stop);
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

    private:
        std::uint64_t id_;
    };

    // Asks every live worker to stop and lets it go: the retired workers' owner joins them as it
    // ends. Main thread, at the program's end.
    static void stopAll();
};

} // namespace tandrel::av
