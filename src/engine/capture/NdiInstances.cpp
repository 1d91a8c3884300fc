/*
 * Moves the library objects of a finished receive onto a one-thread teardown queue that
 * NdiTeardowns installs for the process. The NdiTeardown destructor frees the frame sync before
 * the receiver and then logs the stop.
 */
#include "engine/capture/NdiInstances.h"

#include "model/foundation/ProcessInstallation.h"
#include "model/foundation/SystemLog.h"

namespace tandrel {

namespace {

ProcessInstallation<WorkQueue> ndiTeardownQueue;

struct NdiTeardown {
    NdiTeardown(std::unique_ptr<ndi::Receiver> receiver, std::unique_ptr<ndi::FrameSync> frameSync)
        : receiver(std::move(receiver)), frameSync(std::move(frameSync)) {}
    std::unique_ptr<ndi::Receiver> receiver;
    std::unique_ptr<ndi::FrameSync> frameSync;
    ~NdiTeardown() {
        frameSync.reset();
        receiver.reset();
        systemLog("NDIReceiver stopped");
    }
};

} // namespace

NdiTeardowns::NdiTeardowns() : queue_("NDI teardown", 1) {
    ndiTeardownQueue.install(queue_, "NDI teardowns already have an owner");
}

NdiTeardowns::~NdiTeardowns() {
    ndiTeardownQueue.uninstall();
}

NdiInstances::~NdiInstances() {
    auto teardown = std::make_shared<NdiTeardown>(std::move(receiver_), std::move(frameSync_));
    // With no queue installed, `teardown` stays in this scope and is destroyed on the calling
    // thread when the destructor returns.
    ndiTeardownQueue.withOwner([&](WorkQueue* queue) {
        if (queue)
            queue->add([teardown = std::move(teardown)]() mutable { teardown.reset(); });
    });
}

} // namespace tandrel
