#include "engine/capture/NdiInstances.h"

#include "media/WorkQueue.h"
#include "model/foundation/SystemLog.h"

namespace tandrel {

namespace {

// One thread of the process destroys them in turn; the queue's end at exit joins it.
WorkQueue& ndiTeardownQueue() {
    static WorkQueue queue("NDI teardown", 1);
    return queue;
}

struct NdiTeardown {
    NdiTeardown(std::unique_ptr<ndi::Receiver> receiver, std::unique_ptr<ndi::FrameSync> frameSync)
        : receiver(std::move(receiver)), frameSync(std::move(frameSync)) {}
    std::unique_ptr<ndi::Receiver> receiver;
    std::unique_ptr<ndi::FrameSync> frameSync;
    ~NdiTeardown() { frameSync.reset(); }
};

} // namespace

NdiInstances::~NdiInstances() {
    auto teardown = std::make_shared<NdiTeardown>(std::move(receiver_), std::move(frameSync_));
    ndiTeardownQueue().add([teardown = std::move(teardown)]() mutable {
        teardown.reset();
        systemLog("NDIReceiver stopped");
    });
}

} // namespace tandrel
