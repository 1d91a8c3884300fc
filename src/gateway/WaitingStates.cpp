/*
 * Folds a newer batch of waiting states into the batch already waiting for a peer, so that each
 * screen is held once, with its latest state.
 */
#include "gateway/WaitingStates.h"

#include <algorithm>

namespace tandrel {

void joinNewer(ScreenStates& waiting, ScreenStates newer) {
    for (auto& [screen, state] : newer)
        waiting.insert_or_assign(screen, std::move(state));
}

void joinNewer(std::vector<GMultiScreenState>& waiting, std::vector<GMultiScreenState> newer) {
    // Each screen named in any newer group is first removed from every older group under the same
    // node. Example: older {A: {1, 2}} and newer {A: {2}} leave older as {A: {1}}.
    for (const auto& group : newer)
        for (const auto& [node, screens] : group.ids)
            for (auto& older : waiting) {
                auto entry = older.ids.find(node);
                if (entry == older.ids.end())
                    continue;
                for (const auto& screen : screens)
                    entry->second.erase(screen);
                if (entry->second.empty())
                    older.ids.erase(entry);
            }
    // Groups left with no nodes are dropped before the newer groups are appended whole.
    std::erase_if(waiting, [](const GMultiScreenState& group) { return group.ids.empty(); });
    for (auto& group : newer)
        waiting.push_back(std::move(group));
}

} // namespace tandrel
