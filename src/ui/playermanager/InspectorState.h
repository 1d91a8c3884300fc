#pragma once
// What the player manager's inspector shows of the servers it describes: for one server its icon,
// name and address; for several a count, the several-servers icon and what they have in common;
// for none, nothing but the no-player view. Values that differ between servers show empty. Every
// field is set on every refresh, placeholders too, so nothing of an earlier selection lingers.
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
    std::string namePlaceholder;
    std::string infoPlaceholder;
    std::string address;
    std::string info;
    std::string infoToolTip;
    std::string hardware;
    std::string hardwareToolTip;
    std::string operatingSystem;
    bool showsContent = false;

    static InspectorState of(const std::vector<PlayerServerInfo>& players);
};

} // namespace tandrel
