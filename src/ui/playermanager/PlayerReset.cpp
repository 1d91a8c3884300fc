/*
 * Decides how selected players are reset and builds the question asked first. split sorts players
 * by whether they announce an HTTP port or a tag; forTargets words the confirmation and keeps the
 * supported list; resetPlayers then sends a gamma update through the gateway to players with only
 * a tag and hands the ones with an HTTP port to a PlayerRequestTask, passing the gateway failures
 * on to it.
 */
#include "ui/playermanager/PlayerReset.h"

#include "gateway/GTandrel.h"
#include "gateway/wire/Recipient.h"

#include <array>

namespace tandrel {

ResetTargets ResetTargets::split(const std::vector<PlayerServerInfo>& players) {
    ResetTargets targets;
    for (const auto& player : players) {
        // A player with both a port and a tag appears once, as supported.
        const bool supported = player.nodeInfo.http || player.nodeInfo.dedup;
        (supported ? targets.supported : targets.unsupported).push_back(player);
    }
    return targets;
}

ResetConfirmation ResetConfirmation::forTargets(const ResetTargets& targets, bool everyListedPlayer) {
    // With nothing supported the answer is a single OK button and resets stays false, so reset
    // does nothing.
    if (targets.supported.empty())
        return {"Resetting is not supported for selected players.", {}, {"OK"}, false};
    std::string informative =
        "This will stop playback, remove media files, and reset color settings on the device.";
    if (!targets.unsupported.empty()) {
        std::string names;
        for (const auto& player : targets.unsupported)
            names += (names.empty() ? "" : ", ") + player.nodeInfo.name;
        informative += "\n\nNote: resetting is not supported for " + names + ".";
    }
    std::string message = "Do you want to reset the selected players?";
    if (everyListedPlayer) {
        // The count includes unsupported players because the question names the whole list: 3
        // supported and 1 unsupported read "all 4 players".
        const auto count = targets.supported.size() + targets.unsupported.size();
        message = count == 1 ? std::string("Do you want to reset the only listed player?")
                             : "Do you want to reset all " + std::to_string(count) + " players?";
    }
    return {message, informative, {"Reset", "Cancel"}, true, targets.supported};
}

GammaCurve gammaResetCurve(const std::optional<std::string>& dedup) {
    // Master, red, green and blue white points.
    std::array<float, 4> white{1.0f, 1.0f, 1.0f, 1.0f};
    // Two tags have their own white points; any other tag, or none, keeps all four at 1.0.
    if (dedup == "+RELF")
        white = {1.0f, 1.0f, 0.9f, 0.8f};
    else if (dedup == "+PP")
        white = {0.9f, 1.0f, 0.8f, 0.6f};
    // Each white point is clamped into gammaWhiteRange before it goes into the curve.
    auto channel = [](float value) { return GammaValues{0.0f, 1.0f, gammaWhiteRange.clamp(value)}; };
    GammaCurve curve;
    curve.blendingMode = GammaBlendingMode::relative;
    curve.master = channel(white[0]);
    curve.red = channel(white[1]);
    curve.green = channel(white[2]);
    curve.blue = channel(white[3]);
    return curve;
}

ScreenStates gammaResetStates(const PlayerServerInfo& player) {
    ScreenStates states;
    const auto curve = gammaResetCurve(player.nodeInfo.dedup);
    // One entry per announced screen, keyed as announced; a player with no screens gets an empty
    // map.
    for (const auto& [key, screen] : player.nodeInfo.screens) {
        auto state = GScreenState::fresh();
        state.gamma = curve;
        states.emplace(key, std::move(state));
    }
    return states;
}

std::shared_ptr<PlayerRequestTask> resetPlayers(const std::vector<PlayerServerInfo>& supported,
                                                GTandrel* gateway, PlayerRequestTransport& transport,
                                                PlayerRequestTask::SourceFacing source,
                                                PlayerRequestTask::Finished finished) {
    std::vector<PlayerServerInfo> httpTargets;
    std::vector<PlayerFailure> failures;
    for (const auto& player : supported) {
        // An HTTP port takes precedence: such players get only the HTTP request, never the gamma
        // update.
        if (player.nodeInfo.http) {
            httpTargets.push_back(player);
            continue;
        }
        // Players with neither are passed over and reported as neither success nor failure.
        if (!player.nodeInfo.dedup)
            continue;
        auto recipient = Recipient::fromRawValue(player.server.endpoint);
        // A missing gateway and an endpoint Recipient cannot read both end as the same failure.
        if (gateway && recipient)
            gateway->sendStateUpdate(gammaResetStates(player), *recipient);
        else
            failures.push_back({player, std::string(gatewayNotRunningMessage)});
    }
    // Started even with no HTTP targets, so the gamma failures still come back through finished,
    // ahead of any HTTP failure.
    return PlayerRequestTask::start(
        {std::string(resettingDescription), std::string(emptyCachePath), std::nullopt, std::move(source)},
        httpTargets, transport, std::move(failures), std::move(finished));
}

} // namespace tandrel
