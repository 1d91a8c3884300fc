#pragma once
// The library objects of one receive: the receiver and the frame sync over it. Everything that
// uses them (the receiver object, every picture still held, the sound) shares this holder; the
// last one to let go has them destroyed off the calling thread (see NdiTeardowns), frame sync
// first, since destroying them may block.

#include "engine/capture/NdiBackend.h"
#include "model/foundation/WorkQueue.h"

namespace tandrel {

// The thread the library objects let go are destroyed on, one after another, while this lives: the
// program makes one before its first receive and ends it after its last. Its end destroys those
// still waiting and joins the thread. Without one they are destroyed where they are let go.
class NdiTeardowns {
public:
    NdiTeardowns();
    ~NdiTeardowns();
    NdiTeardowns(const NdiTeardowns&) = delete;
    NdiTeardowns& operator=(const NdiTeardowns&) = delete;

private:
    WorkQueue queue_;
};

class NdiInstances {
public:
    NdiInstances(std::unique_ptr<ndi::Receiver> receiver, std::unique_ptr<ndi::FrameSync> frameSync)
        : receiver_(std::move(receiver)), frameSync_(std::move(frameSync)) {}
    ~NdiInstances();
    NdiInstances(const NdiInstances&) = delete;
    NdiInstances& operator=(const NdiInstances&) = delete;

    ndi::Receiver& receiver() const { return *receiver_; }
    ndi::FrameSync& frameSync() const { return *frameSync_; }

private:
    std::unique_ptr<ndi::Receiver> receiver_;
    std::unique_ptr<ndi::FrameSync> frameSync_;
};

} // namespace tandrel
