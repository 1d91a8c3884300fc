#pragma once
// The body of the player's status page: one section per local player, in the order a file browser
// lists names (without case, digit runs as numbers), with its measured refresh rate and the size
// and rendering stack of its output.
#include "runtime/LocalPlayer.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel {

struct StatusPageEntry {
    std::string playerName;
    std::optional<PlayerDisplayFacts> display; // none while no output shows the player
};

// Negative, zero or positive as `a` sorts before, with or after `b`: letters without regard to
// case, runs of digits by their value ("Stage#3" before "Stage#10").
int compareNamesNaturally(std::string_view a, std::string_view b);

std::string statusPageSection(const StatusPageEntry& entry);
// The notices, each a paragraph, then the sections of the entries in name order (stable among
// equal names), joined.
std::string statusPageBody(std::vector<StatusPageEntry> entries,
                           const std::vector<std::string>& notices = {});

} // namespace tandrel
