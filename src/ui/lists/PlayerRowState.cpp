/*
 * Turns a group or player into the values its list row shows, and decides from a width which row
 * buttons fit. Each indicator helper maps a reported state to a symbol name, a tool-tip text and
 * visibility, hiding the indicator when the state is absent, unknown or normal. The row state
 * combines them with the item's name, detail line, icons, loading and failure.
 */
#include "ui/lists/PlayerRowState.h"

#include "model/Player.h"
#include "model/PlayerDirectory.h"
#include "model/Scene.h"
#include "model/records/ThermalState.h"
#include "players/PlayerItemDisplay.h"

#include <algorithm>

namespace tandrel {

std::string playerDetailLine(const PlayerItem& item) {
    const auto children = item.children();
    std::string text;
    if (children.empty()) {
        text = "No players";
    } else {
        // Counts linked children: a group of 3 players with 2 linked reads "2 / 3 connected".
        const auto attached = std::count_if(children.begin(), children.end(),
                                            [](const auto& player) { return player->isLinked(); });
        // Six-per-em spaces around the slash.
        text = std::to_string(attached) + "\u2006/\u2006" + std::to_string(children.size()) + " connected";
    }
    auto scene = item.scene();
    auto directory = scene ? scene->playerDirectory() : nullptr;
    // The server's name is appended only when the scene has a player directory, the item has a
    // network identifier and the directory maps it.
    if (directory && item.data().networkIdentifier) {
        const auto& servers = directory->playersToServer();
        if (auto found = servers.find(*item.data().networkIdentifier); found != servers.end())
            text += " (" + found->second.name + ")";
    }
    return text;
}

RowIndicator batteryIndicator(const std::optional<GBatteryState>& battery) {
    if (!battery)
        return {};
    const auto level = std::clamp<std::int64_t>(battery->level, 0, 100);
    // The level scales to 28 steps: 50 percent gives 50 * 28 / 100 = 14, "battery-14"; a level of
    // 120 clamps to 100 and gives "battery-28".
    const std::string image = "battery-" + std::to_string(level * 28 / 100);
    const std::string percent = std::to_string(level) + "%";
    switch (battery->state) {
    case GBatteryState::State::unplugged:
        return {image, percent, true};
    case GBatteryState::State::charging:
        return {image + "-charging", percent + " Charging", true};
    case GBatteryState::State::full:
        // A full battery shows the full charging picture whatever level it reports.
        return {"battery-28-charging", percent + " Full", true};
    case GBatteryState::State::missing:
        break;
    }
    return {"battery-0", "No Battery", false};
}

RowIndicator thermalIndicator(std::optional<std::int64_t> thermalLevel) {
    // A level that thermalState does not recognise counts as nominal, like no level at all.
    switch (thermalLevel ? thermalState(*thermalLevel).value_or(ThermalState::nominal)
                         : ThermalState::nominal) {
    case ThermalState::fair:
        return {"thermometer.low", "Thermal State: Fair", true};
    case ThermalState::serious:
        return {"thermometer.medium", "Thermal State: Serious", true};
    case ThermalState::critical:
        return {"thermometer.high", "Thermal State: Critical", true};
    case ThermalState::nominal:
        break;
    }
    return {"", "Thermal State: Nominal", false};
}

PlayerRowState playerRowState(const PlayerItem& item) {
    PlayerRowState row;
    row.name = item.name();
    row.detail = playerDetailLine(item);
    row.kindIcon = kindIcon(item).name;
    row.attached = item.isLinked();
    if (auto target = targetImage(item); target && row.attached)
        row.contentImage = target->name;
    row.loading = item.isLoading();
    // An empty failure description counts as none, so no sign is drawn for it.
    if (auto failure = item.loadFailureDescription(); failure && !failure->empty())
        row.failure = failure;
    row.trackIcon = trackStateIcon(item).name;
    row.playPauseIcon = item.isPlaying() ? "pause.fill" : "play.fill";
    if (auto* player = dynamic_cast<const Player*>(&item)) {
        row.battery = batteryIndicator(player->batteryState());
        row.thermal = thermalIndicator(player->thermalState());
    } else {
        // Items that are not players get the hidden indicators of no state.
        row.battery = batteryIndicator(std::nullopt);
        row.thermal = thermalIndicator(std::nullopt);
    }
    return row;
}

RowButtons rowButtons(int width) {
    // Fields are rewind, track, play/pause: a 330-pixel row shows play/pause and track but not
    // rewind, and below 290 none fit.
    return {width >= 350, width >= 320, width >= 290};
}

} // namespace tandrel
