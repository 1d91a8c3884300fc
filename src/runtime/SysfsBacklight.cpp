/*
 * Picks one backlight device by its type rank and drives its brightness file as a fraction of the
 * device's maximum step. find keeps each device with a positive max_brightness; the chosen device
 * remembers the first brightness it reads, and every write makes sure that reading came first.
 */
#include "runtime/SysfsBacklight.h"

#include "model/foundation/SystemLog.h"
#include "runtime/SysfsAttribute.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace tandrel {

namespace {

std::optional<long> readBrightness(const std::filesystem::path& file) {
    const auto value = readSysfsNumber(file);
    // Negative readings and readings beyond the range of long are not brightness steps, so they
    // count as unreadable.
    if (!value || *value < 0 || *value > double(std::numeric_limits<long>::max()))
        return std::nullopt;
    return static_cast<long>(*value);
}

int typeRank(const std::filesystem::path& device) {
    const std::string type = readSysfsLine(device / "type").value_or("");
    if (type == "firmware")
        return 0;
    if (type == "platform")
        return 1;
    // Raw devices, unknown types and devices whose type file cannot be read all rank last.
    return 2;
}

} // namespace

std::optional<SysfsBacklight> SysfsBacklight::find(const std::filesystem::path& folder) {
    std::error_code error;
    std::vector<std::pair<int, std::filesystem::path>> devices;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const auto maximum = readBrightness(entry.path() / "max_brightness");
        // A zero maximum would divide by zero in standardBrightness, so such devices are skipped.
        if (maximum && *maximum > 0)
            devices.emplace_back(typeRank(entry.path()), entry.path());
    }
    if (devices.empty())
        return std::nullopt;
    // Pairs compare rank first, then path, so of two firmware devices the one whose path sorts
    // first wins.
    const auto& best = *std::min_element(devices.begin(), devices.end());
    return SysfsBacklight(best.second, *readBrightness(best.second / "max_brightness"));
}

double SysfsBacklight::standardBrightness() {
    if (!standard_) {
        const auto current = readBrightness(device_ / "brightness");
        // Cached even when unreadable (-1), so the device is read once. A reading above the
        // maximum counts as 1, e.g. 300 of 255.
        standard_ = current ? std::min(1.0, double(*current) / double(maximum_)) : -1.0;
    }
    return *standard_;
}

void SysfsBacklight::setBrightness(double level) {
    if (!std::isfinite(level))
        return;
    standardBrightness(); // the user's level, before the first change
    // Rounds to the nearest step: 0.5 with a maximum of 255 gives lround(127.5) = 128, and 1.7 is
    // clamped to 1 and gives 255.
    const long step = std::lround(std::clamp(level, 0.0, 1.0) * double(maximum_));
    std::ofstream stream(device_ / "brightness");
    stream << step;
    // Flushing now makes a refused write show in the stream's state before the check below.
    stream.flush();
    if (!stream && !refusalLogged_) {
        refusalLogged_ = true;
        systemLog("The display's brightness cannot be set through " + (device_ / "brightness").string() +
                  " (no permission to write it); it stays as it is.");
    }
}

} // namespace tandrel
