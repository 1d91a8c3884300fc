#pragma once
// The decoders' worker threads open their media themselves. Opening a local file may wait on the
// file system (a FIFO or a device that nothing opens for writing, a mount that does not answer),
// and reading a file's streams may decode a first picture (a very large one takes long), where no
// request to stop reaches it; so an owner never waits for a worker still opening: such a worker is
// let go and ends on its own, holding only the state it shares with its owner. Quitting does not
// wait for it either.

#include "engine/av/FFmpegInput.h"
#include "engine/av/RetiredWorkers.h"

#include <atomic>
#include <memory>
#include <string>

namespace tandrel::av {

struct OpeningWorker {
    WorkerThread thread;
    std::atomic<bool> opening = false;

    // Worker: the decoder `open` makes of `url`, counted as opening all the while; none when the
    // worker was asked to stop first. Throws DecodeError (see requireRegularFile).
    template <class Open> auto open(const std::string& url, const std::atomic<bool>& stopping, Open open) {
        opening = true;
        struct Done {
            std::atomic<bool>& opening;
            ~Done() { opening = false; }
        } done{opening};
        if (stopping)
            return decltype(open())();
        requireRegularFile(url);
        return open();
    }

    // Owner, once it has asked the worker to stop: lets it go, with `state` released once it
    // ended (see RetiredWorkers); a worker still opening ends on its own.
    void end(std::shared_ptr<const void> state) {
        if (!thread.joinable())
            return;
        if (opening)
            thread.detach();
        else
            retireWorker(std::move(thread), std::move(state));
    }
};

} // namespace tandrel::av
