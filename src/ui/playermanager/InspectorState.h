#pragma once
// What the player manager's inspector shows of the servers it describes: for one server its icon,
// name and address; for several a count, the several-servers icon and what they have in common;
// for none, nothing but the no-player view. Values that differ between servers show empty.
#include "players/PlayerServerInfo.h"

#include <optional>
#include <string>
#include <vector>

namespace tandrel {

struct InspectorState {
    static constexpr std::string_view severalServersSymbol = "rectangle.on.rectangle.angled";
    static constexpr std::string_view multipleProfilesPlaceholder = "Multiple Profiles";

    std::optional<SymbolImage> icon;
    std::string name;
    // A placeholder left unset keeps the one shown before.
    std::optional<std::string> namePlaceholder;
    std::optional<std::string> infoPlaceholder;
    std::optional<std::string> address;
    std::string info;
    std::string infoToolTip;
    std::string hardware;
    std::string hardwareToolTip;
    std::string operatingSystem;
    bool showsContent = false;

    static InspectorState of(const std::vector<PlayerServerInfo>& players);
};

} // namespace tandrel
