#pragma once
// Capture source strings name a device for a layer and describe the machine's inputs to a
// controller: "F" (the front camera), "B" (a back camera), "X" (an external device), each
// optionally followed by "/" and the device's percent-encoded unique identifier.
//
// On Linux no device reports where it faces: the first built-in camera is the front camera, and
// there is no back camera.

#include "engine/capture/CaptureDevice.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel {

enum class CaptureDeviceType { frontCamera, backCamera, external };

std::optional<CaptureDeviceType> captureDeviceType(std::string_view letter);
std::string_view captureDeviceLetter(CaptureDeviceType type);

struct CaptureParams {
    std::optional<CaptureDeviceType> deviceType;
    std::optional<std::string> deviceID;

    static CaptureParams parse(std::string_view source);
    friend bool operator==(const CaptureParams&, const CaptureParams&) = default;
};

// The type of `device` among `all`.
CaptureDeviceType deviceType(const CaptureDevice& device, const std::vector<CaptureDevice>& all);
// One source string per device, in order.
std::vector<std::string> availableInputs(const std::vector<CaptureDevice>& devices);
// The device with the asked identifier; else the last device of the asked type; else none.
std::optional<CaptureDevice> findDevice(const CaptureParams& params,
                                        const std::vector<CaptureDevice>& devices);

} // namespace tandrel
