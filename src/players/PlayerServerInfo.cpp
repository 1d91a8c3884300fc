/*
 * Builds the player manager's list row for one announced node and derives the names and icon that
 * the row displays. rowFor strips each screen down to its identifying fields before the row is
 * stored. The other methods read the stored node: its first screen in map order, that screen's
 * profile, and the node's system and hardware fields passed through the name tables.
 */
#include "players/PlayerServerInfo.h"

#include "players/SystemNames.h"

namespace tandrel {
namespace {

// Fields not copied here stay default-constructed, so the announced playback state never reaches
// the row, and rows stay equal while only that state changes.
GScreenInfo identityOf(const GScreenInfo& screen) {
    GScreenInfo identity;
    identity.number = screen.number;
    identity.local = screen.local;
    identity.name = screen.name;
    identity.profile = screen.profile;
    identity.version = screen.version;
    identity.build = screen.build;
    identity.renderStack = screen.renderStack;
    identity.capabilities = screen.capabilities;
    identity.battery = screen.battery;
    identity.temp = screen.temp;
    return identity;
}

// The third "/"-separated part of a hardware identifier ("Linux/x86_64/<model>").
std::optional<std::string> modelPart(const std::string& hwid) {
    std::size_t first = hwid.find('/');
    // Example: for "a/b/cd" the slashes sit at 1 and 3, which yields "cd". "a/b/" and "a/b" both
    // yield none: the first has nothing after its second slash, and the second has no second
    // slash.
    std::size_t second = first == std::string::npos ? first : hwid.find('/', first + 1);
    if (second == std::string::npos || second + 1 >= hwid.size())
        return std::nullopt;
    return hwid.substr(second + 1);
}

} // namespace

PlayerServerInfo PlayerServerInfo::rowFor(GNodeInfo node, Server server) {
    for (auto entry = node.screens.begin(); entry != node.screens.end(); ++entry)
        entry.value() = identityOf(entry->second);
    return PlayerServerInfo{std::move(node), std::move(server)};
}

std::optional<std::pair<std::string, GScreenInfo>> PlayerServerInfo::firstScreen() const {
    if (nodeInfo.screens.empty())
        return std::nullopt;
    const auto& first = *nodeInfo.screens.begin();
    return std::pair(first.first, first.second);
}

std::optional<SymbolImage> PlayerServerInfo::profileIcon() const {
    auto screen = firstScreen();
    if (!screen)
        return std::nullopt;
    const GScreenInfo& info = screen->second;
    // For a screen without a profile, whether it reports a playing state chooses the assumed
    // profile text. profileFromText may still reject that text, which gives no icon.
    auto profile =
        profileFromText(info.profile.value_or(std::string(assumedProfileText(info.playing.has_value()))));
    if (!profile)
        return std::nullopt;
    return profileImage(profile, true);
}

std::string PlayerServerInfo::systemDescription() const {
    return osMarketingName(nodeInfo.sysName.value_or(""),
                           nodeInfo.sysVersion ? std::optional<std::string_view>(*nodeInfo.sysVersion)
                                               : std::nullopt);
}

std::optional<std::string> PlayerServerInfo::modelDescription() const {
    std::optional<std::string> model = nodeInfo.hwName;
    // The hardware name wins over the identifier. The table's name replaces the raw text only when
    // the table knows it.
    if (!model && nodeInfo.hwid)
        model = modelPart(*nodeInfo.hwid);
    if (!model)
        return std::nullopt;
    return hardwareModelName(*model).value_or(*model);
}

} // namespace tandrel
