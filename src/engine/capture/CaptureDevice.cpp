#include "engine/capture/CaptureDevice.h"

#include "engine/capture/V4l2DeviceList.h"

#include <algorithm>

namespace tandrel {

std::shared_ptr<void> CaptureDeviceList::observe(std::function<void()> changed) {
    auto observer = std::make_shared<std::function<void()>>(std::move(changed));
    std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
    observers_.push_back(observer);
    return observer;
}

void CaptureDeviceList::notifyChanged() {
    const auto observers = observers_; // an observer may add or drop observers
    for (const auto& weak : observers)
        if (auto observer = weak.lock())
            (*observer)();
}

namespace {
CaptureDeviceList*& installedList() {
    static CaptureDeviceList* list = nullptr;
    return list;
}
} // namespace

CaptureDeviceList& captureDevices() {
    if (installedList())
        return *installedList();
    static V4l2DeviceList* machine = new V4l2DeviceList; // lives for the process with its watcher
    return *machine;
}

void setCaptureDevices(CaptureDeviceList* list) {
    installedList() = list;
}

} // namespace tandrel
