#include "app/machine/MachineServices.h"

#include "engine/av/OpeningWorker.h"
#include "engine/capture/LiveSources.h"
#include "engine/capture/V4l2DeviceList.h"
#include "engine/playback/LayerMedia.h"
#include "engine/qt/DeviceAudioSink.h"
#include "media/MediaContainer.h"
#include "media/StagingArea.h"
#include "media/decoding/FFmpegVideoProber.h"
#include "model/VideoProbe.h"
#include "model/foundation/MainQueue.h"
#include "model/foundation/RetiredWorkers.h"

namespace tandrel {

MachineServices::MachineServices(const std::string& productName)
    : retiredWorkers_(std::make_unique<RetiredWorkers>()) {
    // The main queue is installed before the capture device list is made, because that list
    // reports to it.
    setMainQueue(&mainQueue_);
    setStagingArea(defaultStagingArea(productName));
    LayerMedia::setLiveSourceFactory(LiveSources{productName});
    av::setAudioSinkFactory(&makeDeviceAudioSink);
    setVideoProber(&ffmpegVideoProber());
    captureDevices_ = std::make_unique<V4l2DeviceList>();
    setCaptureDevices(captureDevices_.get());
}

MachineServices::~MachineServices() {
    endWork();
    // The queue is uninstalled only after endWork, since the owners ended there report to it.
    mainQueue_.uninstall();
}

void MachineServices::endWork() {
    // The global pointer is cleared before the list is destroyed, so nothing can reach a freed
    // list through it.
    setCaptureDevices(nullptr);
    captureDevices_.reset();
    MediaContainer::endAllWork();
    // The clips still playing: an exit() in the middle of the run ends no player.
    av::LiveWorkers::stopAll();
    // Resetting an already empty pointer or optional does nothing, so these resets are harmless
    // when endWork runs twice, from the exit handler and from the destructor.
    retiredWorkers_.reset();
    ndiTeardowns_.reset();
    httpPageReturns_.reset();
}

} // namespace tandrel
