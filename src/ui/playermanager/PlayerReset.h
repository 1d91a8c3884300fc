#pragma once
// The reset of selected players: which of them can be reset and how (an HTTP request to players
// with an HTTP server, a gamma reset through the gateway for the others that announce a
// deduplication tag), the confirmation the operator answers first, and the gamma reset itself.
#include "gateway/wire/GTandrelMessage.h"
#include "model/records/GammaCurve.h"
#include "ui/playermanager/PlayerRequestTask.h"

#include <optional>
#include <string>
#include <vector>

namespace tandrel {

class GTandrel;

struct ResetTargets {
    std::vector<PlayerServerInfo> supported;
    std::vector<PlayerServerInfo> unsupported;

    // Supported: an HTTP port or a deduplication tag; both lists keep the input order.
    static ResetTargets split(const std::vector<PlayerServerInfo>& players);
};

struct ResetConfirmation {
    std::string message;
    std::string informativeText;
    // The first button resets (when `resets`); with a single button nothing happens.
    std::vector<std::string> buttons;
    bool resets = false;
    // What the first button resets, so that the answer acts on the players the question named.
    std::vector<PlayerServerInfo> supported;

    // `everyListedPlayer`: nothing was selected, so the reset applies to the whole list; the
    // question then says how many players that is, so that no one resets them all unawares.
    static ResetConfirmation forTargets(const ResetTargets& targets, bool everyListedPlayer = false);
};

// The relative curve a tag resets the gamma to: neutral black and middle, the tag's white points.
GammaCurve gammaResetCurve(const std::optional<std::string>& dedup);
// One fresh state per announced screen of the player, carrying that curve.
ScreenStates gammaResetStates(const PlayerServerInfo& player);

inline constexpr std::string_view resettingDescription = "Resetting…";
inline constexpr std::string_view emptyCachePath = "/api/emptycache";
inline constexpr std::string_view gatewayNotRunningMessage = "The gateway is not running.";

// Sends the gamma reset to the players without HTTP port that announce a tag, and starts the
// request task for the players with one. Without a gateway the gamma resets are not sent and each
// of those players is reported as a failure of the task.
std::shared_ptr<PlayerRequestTask> resetPlayers(const std::vector<PlayerServerInfo>& supported,
                                                GTandrel* gateway, PlayerRequestTransport& transport,
                                                PlayerRequestTask::SourceFacing source,
                                                PlayerRequestTask::Finished finished);

} // namespace tandrel
