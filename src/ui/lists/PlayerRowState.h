#pragma once
// What a row of the player list shows of its group or player, computed from the item alone each
// time the row is drawn (so a row never shows another item's leftovers): its name and detail line,
// its kind icon and whether it is attached, the test pattern, loading and failure, the track and
// play state, and a player's battery and thermal state. Plain C++; the delegate only paints it.
#include "model/records/GBatteryState.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tandrel {

class PlayerItem;

// One indicator: its picture (a symbol name; empty: none), its tool tip and whether it shows.
struct RowIndicator {
    std::string image;
    std::string toolTip;
    bool visible = false;

    friend bool operator==(const RowIndicator&, const RowIndicator&) = default;
};

struct PlayerRowState {
    std::string name;
    std::string detail;
    std::string kindIcon;
    bool attached = false;    // the icon is drawn in the accent colour, else dimmed
    std::string contentImage; // the test pattern, shown only while attached; empty: none
    bool loading = false;
    std::optional<std::string> failure; // the failure text; none hides the indicator
    std::string trackIcon;
    std::string playPauseIcon;
    RowIndicator battery;
    RowIndicator thermal;
};

PlayerRowState playerRowState(const PlayerItem& item);

// The detail line: "<attached> / <all> connected" over the item's players (or "No players"), then
// the name of the node announcing the item's screen in parentheses when the directory knows it.
std::string playerDetailLine(const PlayerItem& item);

// The battery picture ("battery-0" to "battery-28", "-charging" while charging) and tool tip; the
// level is clamped to 0...100. No state: hidden.
RowIndicator batteryIndicator(const std::optional<GBatteryState>& battery);
// The thermometer of a reported thermal level; nominal, unknown or none: hidden.
RowIndicator thermalIndicator(std::optional<std::int64_t> thermalLevel);

// Which of the row's buttons fit a row `width` pixels wide.
struct RowButtons {
    bool rewind = false;
    bool track = false;
    bool playPause = false;

    friend bool operator==(const RowButtons&, const RowButtons&) = default;
};
RowButtons rowButtons(int width);

} // namespace tandrel
