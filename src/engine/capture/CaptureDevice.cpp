/*
 * Holds observers of a device list as weak references to callbacks whose only strong owner is the
 * token handed to the caller, and keeps the process's installed device list, falling back to one
 * that lists no devices.
 */
#include "engine/capture/CaptureDevice.h"

#include <algorithm>

namespace tandrel {

std::shared_ptr<void> CaptureDeviceList::observe(std::function<void()> changed) {
    auto observer = std::make_shared<std::function<void()>>(std::move(changed));
    // Pruning expired entries here keeps the vector from growing with tokens already dropped.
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

class NoCaptureDevices final : public CaptureDeviceList {
public:
    std::vector<CaptureDevice> devices() const override { return {}; }
};
} // namespace

CaptureDeviceList& captureDevices() {
    if (installedList())
        return *installedList();
    // The fallback list lives for the whole run, so a reference to it never dangles.
    static NoCaptureDevices none;
    return none;
}

void setCaptureDevices(CaptureDeviceList* list) {
    installedList() = list;
}

} // namespace tandrel
