#pragma once
// Runs a capture session on a device: a thread reads and decodes the device with FFmpeg
// (libavdevice) and keeps only the newest picture, which reaches the main thread; pictures that
// come before the last one was taken are dropped. A session that fails (the device cannot be
// opened, errors out or stops delivering) is reported and started again after a delay that grows
// while it keeps failing, rather than leaving the input frozen on its last picture.

#include "engine/av/OpeningWorker.h"
#include "engine/av/VideoPicture.h"
#include "engine/capture/CaptureDevice.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace tandrel {

class CapturePipeline {
public:
    // Both on the main thread.
    using Delivery = std::function<void(av::VideoPicturePointer picture)>;
    using Failure = std::function<void(const std::string& error)>;

    static constexpr double firstRestartDelay = 0.25;
    static constexpr double longestRestartDelay = 8;

    CapturePipeline(Delivery delivery, Failure failure);
    ~CapturePipeline();
    CapturePipeline(const CapturePipeline&) = delete;
    CapturePipeline& operator=(const CapturePipeline&) = delete;

    // Tells whether `device` differs from the current one; a running session moves to it.
    bool selectDevice(std::optional<CaptureDevice> device);
    const std::optional<CaptureDevice>& videoDevice() const { return device_; }
    void startRunning();
    void stopRunning();
    bool isRunning() const { return running_; }
    // The device's frames per second, measured over the last second of its pictures' times; 0
    // until two have come. Any thread.
    float videoFrameRate() const;

    struct State;

private:
    void startSession();
    void stopSession();

    std::shared_ptr<State> state_;
    std::optional<CaptureDevice> device_;
    bool running_ = false;
    std::thread session_;
    // An exit() in the middle of the run destroys no pipeline: its session ends there all the same,
    // before the program's statics go.
    av::LiveWorkers::Entry liveWorker_{[this] { stopSession(); }};
};

} // namespace tandrel
