/*
 * Turns a selection of player servers into the inspector's display values. Identity fields come
 * from the sole server, or from a count when there are several. Each descriptive field is computed
 * per server by a helper, then reduced by common to one text shared by all, or to empty.
 */
#include "ui/playermanager/InspectorState.h"

#include "gateway/wire/Recipient.h"
#include "model/CommonValue.h"
#include "model/records/ProfileLabel.h"
#include "players/SystemNames.h"

#include <functional>

namespace tandrel {

namespace {

std::string ipv4Text(const PlayerServerInfo& player) {
    auto recipient = Recipient::fromRawValue(player.server.endpoint);
    // Empty when the endpoint does not parse as a recipient.
    return recipient ? recipient->ipv4String() : std::string();
}

std::optional<std::string> kindLabel(const PlayerServerInfo& player) {
    auto screen = player.firstScreen();
    if (!screen)
        return std::nullopt;
    const auto& info = screen->second;
    // A screen without a profile is taken as appleTVPlayer when playing and gammaControl
    // otherwise. A profile text that does not parse yields no label.
    auto profileText = info.profile.value_or(info.playing ? "appleTVPlayer" : "gammaControl");
    auto profile = profileFromText(profileText);
    if (!profile)
        return std::nullopt;
    return playerProfileLabel(profile,
                              info.version ? std::optional<std::string_view>(*info.version) : std::nullopt);
}

std::optional<std::string> versionToolTip(const PlayerServerInfo& player) {
    const auto& node = player.nodeInfo;
    // Both version and build are needed; for example, "2.1" and "340" give "2.1 (340)".
    if (!node.appVersion || !node.appBuild)
        return std::nullopt;
    return *node.appVersion + " (" + *node.appBuild + ")";
}

// The third part of the hardware identifier split at "/", empty parts dropped.
std::optional<std::string> hardwareModelPart(const PlayerServerInfo& player) {
    if (!player.nodeInfo.hwid)
        return std::nullopt;
    std::vector<std::string> parts;
    std::string part;
    // Appending "/" flushes the last part. For example, "a//b/c" yields the parts a, b and c, so
    // the result is "c".
    for (char c : *player.nodeInfo.hwid + "/") {
        if (c != '/') {
            part += c;
        } else if (!part.empty()) {
            parts.push_back(std::move(part));
            part.clear();
        }
    }
    return parts.size() >= 3 ? std::optional(parts[2]) : std::nullopt;
}

std::optional<std::string> hardwareText(const PlayerServerInfo& player) {
    // An explicit hardware name wins. Otherwise the model part is mapped by hardwareModelName,
    // falling back to the raw part.
    if (player.nodeInfo.hwName)
        return player.nodeInfo.hwName;
    auto model = hardwareModelPart(player);
    if (!model)
        return std::nullopt;
    return hardwareModelName(*model).value_or(*model);
}

std::string systemText(const PlayerServerInfo& player) {
    const auto& node = player.nodeInfo;
    // Without a system name the text is empty, even when a version is known.
    if (!node.sysName)
        return {};
    std::string text = player.systemDescription();
    // The version is joined with a space only when the description is not empty.
    if (node.sysVersion && !node.sysVersion->empty())
        text += (text.empty() ? "" : " ") + *node.sysVersion;
    return text;
}

// The value all servers share, or empty when they differ or there are none.
std::string common(const std::vector<PlayerServerInfo>& players,
                   const std::function<std::optional<std::string>(const PlayerServerInfo&)>& value) {
    std::vector<std::optional<std::string>> values;
    for (const auto& player : players)
        values.push_back(value(player));
    // With no servers the result is empty without consulting commonOptionalString.
    if (values.empty())
        return {};
    auto shared = commonOptionalString(values);
    // An empty outer result, or a value missing on all servers, both show as empty text.
    return shared ? shared->value_or(std::string()) : std::string();
}

} // namespace

InspectorState InspectorState::of(const std::vector<PlayerServerInfo>& players) {
    InspectorState state;
    // For one server, the address doubles as the name placeholder. For several, the name is a
    // count such as "3 players".
    state.showsContent = !players.empty();
    if (players.size() == 1) {
        state.icon = players[0].profileIcon();
        state.name = players[0].server.name;
        state.namePlaceholder = ipv4Text(players[0]);
        state.address = ipv4Text(players[0]);
    } else if (players.size() > 1) {
        state.icon = SymbolImage{std::string(severalServersSymbol), true};
        state.name = std::to_string(players.size()) + " players";
        state.infoPlaceholder = std::string(multipleProfilesPlaceholder);
    }
    // These run for any count; with no servers, common returns empty, so each field is reset.
    state.info = common(players, kindLabel);
    state.infoToolTip = common(players, versionToolTip);
    state.hardware = common(players, hardwareText);
    state.hardwareToolTip = common(players, hardwareModelPart);
    state.operatingSystem =
        common(players, [](const PlayerServerInfo& player) { return systemText(player); });
    return state;
}

} // namespace tandrel
