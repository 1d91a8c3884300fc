/*
 * Scans the power-supply folder in name order for the first battery not scoped to a device and
 * reports its level and charging state. The level prefers the kernel's capacity percent, else the
 * present energy or charge over the full one; when none can be read the level is 0.
 */
#include "runtime/BatteryReading.h"

#include "runtime/SysfsAttribute.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace tandrel {

namespace {

// The capacity in percent, else the present charge or energy over the full one.
std::optional<double> levelOf(const std::filesystem::path& supply) {
    if (auto capacity = readSysfsNumber(supply / "capacity"))
        return *capacity;
    // Energy is tried before charge, and a full value of zero or below is skipped so nothing is
    // divided by it; for example, charge_now 3000 over charge_full 4000 gives 75.
    for (const char* kind : {"energy", "charge"}) {
        auto now = readSysfsNumber(supply / (std::string(kind) + "_now"));
        auto full = readSysfsNumber(supply / (std::string(kind) + "_full"));
        if (now && full && *full > 0)
            return *now / *full * 100;
    }
    return std::nullopt;
}

GBatteryState::State stateOf(const std::string& status) {
    if (status == "Charging")
        return GBatteryState::State::charging;
    if (status == "Full" || status == "Not charging")
        return GBatteryState::State::full;
    return GBatteryState::State::unplugged;
}

} // namespace

std::optional<GBatteryState> readInternalBattery(const std::filesystem::path& folder) {
    std::error_code error;
    std::set<std::filesystem::path> supplies; // in name order, so the choice is stable
    // An unreadable folder sets the error and leaves the loop empty, so the result is none.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        supplies.insert(entry.path());
    for (const auto& supply : supplies) {
        if (readSysfsLine(supply / "type") != "Battery" || readSysfsLine(supply / "scope") == "Device")
            continue;
        GBatteryState battery;
        // Rounded, then clamped, so a reading above full still reports 100.
        battery.level = std::clamp<std::int64_t>(std::llround(levelOf(supply).value_or(0)), 0, 100);
        battery.state = stateOf(readSysfsLine(supply / "status").value_or(""));
        return battery;
    }
    return std::nullopt;
}

} // namespace tandrel
