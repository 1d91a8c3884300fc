#include "engine/capture/NdiInstances.h"

#include "model/foundation/SystemLog.h"

#include <thread>

namespace tandrel {

NdiInstances::~NdiInstances() {
    std::thread([frameSync = std::move(frameSync_), receiver = std::move(receiver_)]() mutable {
        frameSync.reset();
        receiver.reset();
        systemLog("NDIReceiver stopped");
    }).detach();
}

} // namespace tandrel
