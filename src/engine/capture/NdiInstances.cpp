#include "engine/capture/NdiInstances.h"

#include "model/foundation/Precondition.h"
#include "model/foundation/SystemLog.h"

#include <mutex>

namespace tandrel {

namespace {

std::mutex teardownInstallationMutex;
WorkQueue* installedTeardownQueue = nullptr;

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
    std::lock_guard lock(teardownInstallationMutex);
    TANDREL_PRECONDITION(!installedTeardownQueue, "NDI teardowns already have an owner");
    installedTeardownQueue = &queue_;
}

NdiTeardowns::~NdiTeardowns() {
    std::lock_guard lock(teardownInstallationMutex);
    installedTeardownQueue = nullptr;
}

NdiInstances::~NdiInstances() {
    auto teardown = std::make_shared<NdiTeardown>(std::move(receiver_), std::move(frameSync_));
    std::lock_guard lock(teardownInstallationMutex);
    if (installedTeardownQueue)
        installedTeardownQueue->add([teardown = std::move(teardown)]() mutable { teardown.reset(); });
}

} // namespace tandrel
