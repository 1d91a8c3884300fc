#pragma once
// The services of the machine a program runs on, installed while this lives: the main queue on Qt's
// event loop, the quit on SIGTERM, SIGINT and SIGHUP, the staging area of the product, live inputs
// and the sound of played media through this machine's devices, the FFmpeg video prober for the
// facts of video files, the machine's capture devices as they come and go, and the threads that
// join the workers let go, end NDI receives and empty the pages of HTTP bodies. Create one on the
// main thread after the Qt application, before anything that uses them. When it ends, the threads
// it owns end and are joined, and so do the media containers' downloads and decoding (their
// threads would otherwise run on through the process's exit); then the main queue is uninstalled,
// what is still posted to it dropped first. When exit() ends the process in the middle of its run,
// the same threads and work end first (see EndingAtExit).
#include "app/EndingAtExit.h"
#include "app/QtMainQueue.h"
#include "app/QuitOnSignals.h"
#include "engine/capture/NdiInstances.h"
#include "media/http/HTTPPageReturns.h"
#include "model/foundation/RetiredWorkers.h"

#include <memory>
#include <optional>
#include <string>

namespace tandrel {

class V4l2DeviceList;

class MachineServices {
public:
    explicit MachineServices(const std::string& productName);
    ~MachineServices();
    MachineServices(const MachineServices&) = delete;
    MachineServices& operator=(const MachineServices&) = delete;

    QuitOnSignals& quitOnSignals() { return quitOnSignals_; }

private:
    void endWork();

    QuitOnSignals quitOnSignals_;
    QtMainQueue mainQueue_;
    // Ended with the work, which an exit() in the middle of the run ends too: their threads are left
    // running otherwise.
    std::optional<NdiTeardowns> ndiTeardowns_{std::in_place};
    std::optional<HTTPPageReturns> httpPageReturns_{std::in_place};
    // These tell the main queue of what they do: they end before it is uninstalled.
    std::unique_ptr<V4l2DeviceList> captureDevices_;
    std::unique_ptr<RetiredWorkers> retiredWorkers_;
    EndingAtExit endingAtExit_{[this](int status) {
        endWork();
        RetiredWorkers::endProcessIfWorkersWereLeft(status);
    }};
};

} // namespace tandrel
