/*
 * Turns capture source strings into a device type and identifier and back, and matches them
 * against the device list. parse splits on slashes; availableInputs writes one string per device,
 * giving only external devices their identifier; findDevice prefers an exact identifier over a
 * type. A device is front or back by the position it reports, else front when it is the first
 * built-in camera.
 */
#include "engine/capture/CaptureSource.h"

#include "model/foundation/PercentEncoding.h"

namespace tandrel {

namespace {

// Splits on '/' and drops empty pieces: "X//a%2Fb/" gives "X" and "a%2Fb", so a percent-encoded
// slash stays inside its piece.
std::vector<std::string_view> pieces(std::string_view text) {
    std::vector<std::string_view> result;
    while (!text.empty()) {
        const std::size_t slash = text.find('/');
        if (slash != 0)
            result.push_back(text.substr(0, slash));
        if (slash == std::string_view::npos)
            break;
        text.remove_prefix(slash + 1);
    }
    return result;
}

// The first built-in device in list order; none when no device is built in.
const CaptureDevice* defaultFrontCamera(const std::vector<CaptureDevice>& all) {
    for (const CaptureDevice& device : all)
        if (device.builtIn)
            return &device;
    return nullptr;
}

} // namespace

std::optional<CaptureDeviceType> captureDeviceType(std::string_view letter) {
    if (letter == "F")
        return CaptureDeviceType::frontCamera;
    if (letter == "B")
        return CaptureDeviceType::backCamera;
    if (letter == "X")
        return CaptureDeviceType::external;
    return std::nullopt;
}

std::string_view captureDeviceLetter(CaptureDeviceType type) {
    switch (type) {
    case CaptureDeviceType::frontCamera:
        return "F";
    case CaptureDeviceType::backCamera:
        return "B";
    case CaptureDeviceType::external:
        break;
    }
    return "X";
}

CaptureParams CaptureParams::parse(std::string_view source) {
    const std::vector<std::string_view> parts = pieces(source);
    CaptureParams params;
    if (parts.empty())
        return params;
    params.deviceType = captureDeviceType(parts[0]);
    // Pieces past the second are ignored; an unknown letter leaves deviceType empty but still
    // reads the identifier, so "Q/abc" gives no type and identifier "abc".
    if (parts.size() >= 2)
        params.deviceID = percentDecode(parts[1]);
    return params;
}

CaptureDeviceType deviceType(const CaptureDevice& device, const std::vector<CaptureDevice>& all) {
    if (device.position == CapturePosition::back)
        return CaptureDeviceType::backCamera;
    if (device.position == CapturePosition::front)
        return CaptureDeviceType::frontCamera;
    // A device that reports no position is the front camera only when its uniqueID is that of the
    // first built-in device; any other is external.
    const CaptureDevice* front = defaultFrontCamera(all);
    return front && front->uniqueID == device.uniqueID ? CaptureDeviceType::frontCamera
                                                       : CaptureDeviceType::external;
}

std::vector<std::string> availableInputs(const std::vector<CaptureDevice>& devices) {
    std::vector<std::string> inputs;
    for (const CaptureDevice& device : devices) {
        const CaptureDeviceType type = deviceType(device, devices);
        std::string input(captureDeviceLetter(type));
        // Front and back strings carry no identifier, so findDevice finds them by type; an
        // external device with an empty identifier is plain "X".
        if (type == CaptureDeviceType::external && !device.uniqueID.empty())
            input += "/" + percentEncodeComponent(device.uniqueID);
        inputs.push_back(std::move(input));
    }
    return inputs;
}

std::optional<CaptureDevice> findDevice(const CaptureParams& params,
                                        const std::vector<CaptureDevice>& devices) {
    // An identifier match returns at once; otherwise the last device of the asked type wins, so
    // type X among two external cameras gives the second. An identifier that matches no device
    // falls back to the type.
    std::optional<CaptureDevice> candidate;
    for (const CaptureDevice& device : devices) {
        if (params.deviceID && *params.deviceID == device.uniqueID)
            return device;
        if (params.deviceType && deviceType(device, devices) == *params.deviceType)
            candidate = device;
    }
    return candidate;
}

} // namespace tandrel
