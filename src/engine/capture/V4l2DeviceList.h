#pragma once
// The machine's video capture devices: the /dev/video* nodes that capture video, each with its
// V4L2 name and a stable identifier (its /dev/v4l/by-id link, else its bus). A watcher thread
// follows /dev with inotify; after a change the list is read again on the main thread and
// observers are told when it differs.

#include "engine/capture/CaptureDevice.h"

#include <atomic>
#include <filesystem>
#include <thread>

namespace tandrel {

class V4l2DeviceList final : public CaptureDeviceList {
public:
    explicit V4l2DeviceList(std::filesystem::path devices = "/dev");
    ~V4l2DeviceList() override;

    std::vector<CaptureDevice> devices() const override { return devices_; }

    // Reads the devices present under `folder` now.
    static std::vector<CaptureDevice> scan(const std::filesystem::path& folder);

private:
    void watch();
    void rescan();

    std::filesystem::path folder_;
    std::vector<CaptureDevice> devices_;
    int inotify_ = -1;
    int wake_ = -1; // an eventfd that ends the watcher
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::thread watcher_;
};

} // namespace tandrel
