/*
 * Builds the two parts of a state push from the handed players, each finding a player's machine
 * from its linked server's endpoint and skipping players without one. The broadcast pass groups
 * screens that share a track-and-slide state, per node, and collects their machines. The machine
 * pass gathers each machine's full next state per screen.
 */
#include "players/StatePushPasses.h"

#include "gateway/NetworkIdentifier.h"
#include "model/Player.h"
#include "players/MediaAddresses.h"

#include <algorithm>
#include <map>

namespace tandrel {
namespace {

// No linked server means no machine, so such a player is left out of both passes.
std::optional<Recipient> machineOf(const Player& player) {
    const auto& server = player.server();
    if (!server)
        return std::nullopt;
    return Recipient::fromRawValue(server->endpoint);
}

} // namespace

BroadcastPass broadcastPass(const std::vector<std::shared_ptr<Player>>& players) {
    BroadcastPass pass;
    for (const auto& player : players) {
        auto machine = machineOf(*player);
        if (!machine || !player->wantsBroadcast())
            continue;
        // The wish is cleared before the identifier checks, so a player then left out of the
        // groups loses it too.
        player->setWantsBroadcast(false);
        const PlayerData& data = player->data();
        // Only track and slide differ from a fresh state, so grouping by equal state compares just
        // those.
        GScreenState state = GScreenState::fresh();
        state.trackID = data.trackID;
        state.slideNumber = data.slideNumber;
        if (!data.remoteIdentifier || !data.networkIdentifier)
            continue;
        // Grouping needs the node: a screen its node does not drive itself gets its state only
        // through its machine's "state-update".
        auto guid = splitNetworkIdentifier(*data.networkIdentifier).nodeGuid;
        if (!guid)
            continue;
        // Linear search by equal state; for example, three screens at track 2, slide 5 on two
        // nodes make one group with two node entries.
        auto group = std::find_if(pass.groups.begin(), pass.groups.end(),
                                  [&](const GMultiScreenState& entry) { return entry.state == state; });
        if (group == pass.groups.end())
            pass.groups.push_back(GMultiScreenState{{{*guid, {*data.remoteIdentifier}}}, std::move(state)});
        else
            group->ids[*guid].insert(*data.remoteIdentifier);
        // Each machine is listed once, and only for players that made it into a group.
        if (std::find(pass.machines.begin(), pass.machines.end(), *machine) == pass.machines.end())
            pass.machines.push_back(*machine);
    }
    return pass;
}

std::vector<std::pair<Recipient, ScreenStates>>
machinePass(const std::vector<std::shared_ptr<Player>>& players, const MediaFolderForPlayer& mediaFolder) {
    std::vector<std::pair<Recipient, ScreenStates>> machines;
    std::map<Recipient::RawValue, std::size_t> positions;
    for (const auto& player : players) {
        auto machine = machineOf(*player);
        const PlayerData& data = player->data();
        if (!machine || !data.remoteIdentifier)
            continue;
        // Each machine's slot is kept by raw value, so all players of one machine land in one
        // entry, in first-seen order.
        auto [position, added] = positions.try_emplace(machine->rawValue(), machines.size());
        if (added)
            machines.emplace_back(*machine, ScreenStates{});
        ScreenStates& states = machines[position->second].second;
        // A second player of the same screen on that machine is skipped, so the first one's state
        // stands.
        if (states.contains(*data.remoteIdentifier))
            continue;
        GScreenState state = player->nextPlayerState();
        if (state.composition) {
            if (auto folder = mediaFolder(*player))
                addressMedia(*state.composition, *folder);
            state.trackID = data.trackID;
            state.slideNumber = data.slideNumber;
        }
        states.emplace(*data.remoteIdentifier, std::move(state));
    }
    return machines;
}

} // namespace tandrel
