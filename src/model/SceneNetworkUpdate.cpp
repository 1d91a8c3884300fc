// Binding a scene's players to the screens the directory of networked players knows.

#include "model/Player.h"
#include "model/PlayerDirectory.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"

#include <unordered_set>

namespace tandrel {

// The first player (groups in order, players in order) naming a screen gets the node that
// announced it, or none; every later one loses its link. Unlinking runs this again for the whole
// scene before the walk goes on; players already unlinked no longer name a screen.
void Scene::updatePlayersFromNetwork() {
    std::unordered_set<std::string> seen;
    auto directory = playerDirectory();
    for (const auto& group : std::vector(groups_))
        for (const auto& player : std::vector(group->players())) {
            const auto& networkIdentifier = player->data().networkIdentifier;
            if (!networkIdentifier)
                continue;
            if (!seen.insert(*networkIdentifier).second) {
                unlinkDuplicate(*player);
                continue;
            }
            std::optional<Server> server;
            if (directory) {
                const auto& table = directory->playersToServer();
                if (auto entry = table.find(*networkIdentifier); entry != table.end())
                    server = entry->second;
            }
            player->setServer(std::move(server));
        }
}

void Scene::unlinkDuplicate(Player& player) {
    player.registerUndoNetworkLink();
    player.applyNetworkLink(std::nullopt, std::nullopt);
    player.setServer(std::nullopt);
}

} // namespace tandrel
