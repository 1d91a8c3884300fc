// Capture source strings and the devices they pick.

#include "engine/capture/CaptureSource.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

using enum CaptureDeviceType;

// The cases show how parse reads a source: a type letter, then an optional percent-encoded
// identifier after a slash, so "%20" becomes a space. An unknown letter such as "Q" gives no type
// but keeps the identifier, and pieces past the second non-empty one are ignored, so
// "X//usb-cam/extra" gives "usb-cam".
TEST(CaptureSourceTest, SourceStringsParse) {
    const struct {
        const char* source;
        CaptureParams expected;
    } cases[] = {
        {"X/usb-cam%20one", {external, "usb-cam one"}},
        {"F", {frontCamera, std::nullopt}},
        {"B", {backCamera, std::nullopt}},
        {"Q/usb-cam", {std::nullopt, "usb-cam"}},
        {"/X", {external, std::nullopt}}, // empty pieces are dropped
        {"", {}},
        {"X//usb-cam/extra", {external, "usb-cam"}},
        {"X/bad%2", {external, std::nullopt}}, // broken encoding
        {"X/bad%zz", {external, std::nullopt}},
    };
    for (const auto& [source, expected] : cases) {
        SCOPED_TRACE(source);
        EXPECT_EQ(CaptureParams::parse(source), expected);
    }
}

TEST(CaptureSourceTest, DevicesAreListedAndFoundByTypeOrIdentifier) {
    const std::vector<CaptureDevice> devices = {
        {.uniqueID = "usb-one cam", .name = "Capture One"},
        {.uniqueID = "pci-laptop", .name = "Integrated Camera", .builtIn = true},
        {.uniqueID = "usb-two", .name = "Capture Two"},
    };
    // The built-in device is listed as "F", and each other device as "X/" plus its percent-encoded
    // identifier, in the order given.
    EXPECT_EQ(availableInputs(devices), (std::vector<std::string>{"X/usb-one%20cam", "F", "X/usb-two"}));

    const struct {
        const char* source;
        std::optional<std::string> found;
    } cases[] = {
        {"X", "usb-two"}, // the last external device
        {"X/usb-one%20cam", "usb-one cam"},
        {"F", "pci-laptop"},
        {"B", std::nullopt}, // no back cameras here
        {"Q/usb-one%20cam", "usb-one cam"},
        {"X/gone", "usb-two"},
        {"", std::nullopt},
    };
    // A bare "X", or "X/gone" whose identifier no device has, falls back to the last external
    // device. "Q" with a known identifier still finds that device, while "B" with no back camera
    // and an empty source find none.
    for (const auto& [source, found] : cases) {
        SCOPED_TRACE(source);
        const std::optional<CaptureDevice> device = findDevice(CaptureParams::parse(source), devices);
        EXPECT_EQ(device ? std::optional(device->uniqueID) : std::nullopt, found);
    }
    // With an empty device list, even a bare type finds nothing.
    EXPECT_EQ(findDevice(CaptureParams::parse("X"), {}), std::nullopt);
}

} // namespace
} // namespace tandrel
