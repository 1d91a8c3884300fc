#pragma once
// A device list the test controls, with lavfi test sources standing in for cameras.

#include "engine/capture/CaptureDevice.h"

namespace tandrel {

class TestDeviceList final : public CaptureDeviceList {
public:
    std::vector<CaptureDevice> devices() const override { return list; }
    void set(std::vector<CaptureDevice> devices) {
        list = std::move(devices);
        notifyChanged();
    }
    std::vector<CaptureDevice> list;
};

inline CaptureDevice testCamera(const std::string& id, bool builtIn = false,
                                const std::string& source = "testsrc=size=32x18:rate=25") {
    return {
        .uniqueID = id, .name = id, .inputFormat = "lavfi", .url = source + ",realtime", .builtIn = builtIn};
}

} // namespace tandrel
