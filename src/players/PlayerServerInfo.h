#pragma once
// The description of one networked node as the player manager's list shows it: the node and the
// server it came from, its first screen, the picture of that screen's profile, and readable names
// of its system and machine.
#include "model/records/GNodeInfo.h"
#include "model/records/Server.h"
#include "players/SymbolImage.h"

#include <optional>
#include <string>
#include <utility>

namespace tandrel {

struct PlayerServerInfo {
    GNodeInfo nodeInfo;
    Server server;

    // The row of the list: each screen keeps only what identifies it (number, local, name,
    // profile, version, build, render stack, capabilities, battery, temperature), so announcements
    // that differ only in live playback state give equal rows.
    static PlayerServerInfo rowFor(GNodeInfo node, Server server);

    // The first screen in the announcement's order, or none.
    std::optional<std::pair<std::string, GScreenInfo>> firstScreen() const;
    // The large picture of the first screen's profile; none without a screen or for a profile
    // text that names no profile. A screen without profile counts as gamma control while it
    // reports no playing state, else as an Apple TV player.
    std::optional<SymbolImage> profileIcon() const;
    // The system's marketing name (osMarketingName of the node's system name and version).
    std::string systemDescription() const;
    // The readable name of the node's model: the model table's name for its hardware name (or the
    // model part of its hardware identifier), else that text as sent; none when it sent neither.
    std::optional<std::string> modelDescription() const;

    friend bool operator==(const PlayerServerInfo&, const PlayerServerInfo&) = default;
};

} // namespace tandrel
