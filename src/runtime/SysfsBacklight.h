#pragma once
// The display's brightness through the kernel's backlight class (/sys/class/backlight): of the
// devices there, the firmware one before the platform one before a raw one (the kernel's own
// order of preference), then by name. Machines without one (desktops, most external displays)
// have none, and writing needs the permission to (a udev rule, or root): a refused write is
// logged once and the level is otherwise left alone. Main thread.
#include "runtime/ScreenDimming.h"

#include <filesystem>
#include <optional>

namespace tandrel {

class SysfsBacklight final : public BrightnessControl {
public:
    // The preferred device under `folder`; none when it holds no usable device.
    static std::optional<SysfsBacklight> find(const std::filesystem::path& folder = "/sys/class/backlight");

    const std::filesystem::path& device() const { return device_; }
    // The level the device had when first asked (its user's choice), kept from then on; -1 when
    // it cannot be read.
    double standardBrightness() override;
    // `level` from 0 to 1 (clamped; a non-finite level is ignored) as the device's nearest step.
    void setBrightness(double level) override;

private:
    SysfsBacklight(std::filesystem::path device, long maximum)
        : device_(std::move(device)), maximum_(maximum) {}

    std::filesystem::path device_;
    long maximum_;
    std::optional<double> standard_;
    bool refusalLogged_ = false;
};

} // namespace tandrel
