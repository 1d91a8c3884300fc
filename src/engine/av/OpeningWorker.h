#pragma once
// The decoders' worker threads open their media themselves. Opening a local file may wait on the
// file system (a mount that does not answer), and reading a file's streams may decode a first
// picture (a very large one takes long), where a request to stop reaches it late or not at all; so
// an owner never waits for its worker: the worker is let go (see RetiredWorkers), holding only the
// state it shares with its owner.

#include "engine/av/FFmpegInput.h"
#include "model/foundation/RetiredWorkers.h"

#include <atomic>
#include <memory>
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

    // Owner, once it has asked the worker to stop: lets it go, with `state` released once it ended.
    void end(std::shared_ptr<const void> state) { retireWorker(std::move(thread), std::move(state)); }
};

} // namespace tandrel::av
