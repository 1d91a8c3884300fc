#pragma once
// The decoders' worker threads open their media themselves. Opening a local file may wait on the
// file system (a FIFO or a device that nothing opens for writing, a mount that does not answer)
// where no request to stop reaches it, so an owner never waits for a worker still opening: such
// a worker is let go and ends on its own, holding only the state it shares with its owner.

#include "engine/av/FFmpegInput.h"

#include <atomic>
#include <string>
#include <thread>

namespace tandrel::av {

struct OpeningWorker {
    std::thread thread;
    std::atomic<bool> opening = false;

    // Worker, before it opens `url`: false when it was asked to stop meanwhile (it then does not
    // open). Network opens are not counted: they give up when asked to stop.
    bool beginOpening(const std::string& url, const std::atomic<bool>& stopping) {
        opening = namesLocalMedia(url);
        return !stopping;
    }
    void endOpening() { opening = false; }

    // Owner, once it has asked the worker to stop: waits for it unless it is opening.
    void end() {
        if (!thread.joinable())
            return;
        if (opening)
            thread.detach();
        else
            thread.join();
    }
};

} // namespace tandrel::av
