#pragma once
// The machine's internal battery as announcements report it, read from the kernel's power-supply
// folder (/sys/class/power_supply): the first supply of type "Battery" that is not a device's
// (a mouse's or a headset's battery has the scope "Device").
#include "model/records/GBatteryState.h"

#include <filesystem>
#include <optional>

namespace tandrel {

inline const std::filesystem::path powerSupplyFolder = "/sys/class/power_supply";

// None when the machine has no internal battery. The level is the percent of the full charge,
// rounded; a battery that is plugged in and neither charging nor discharging reads as full.
std::optional<GBatteryState> readInternalBattery(const std::filesystem::path& folder = powerSupplyFolder);

} // namespace tandrel
