/*
 * Lists a node's screens from its announcement and compares nodes by server and by the set of
 * their screens' remote identifiers.
 */
#include "players/ServerNode.h"

#include <set>
#include <string>

namespace tandrel {
namespace {

std::set<std::string> remoteIdentifiers(const ServerNode& node) {
    std::set<std::string> identifiers;
    // A set, so the order and repeats of screens do not change equality.
    for (const auto& screen : node.screenData())
        identifiers.insert(screen.remoteIdentifier);
    return identifiers;
}

} // namespace

std::vector<GScreenData> ServerNode::screenData() const {
    std::vector<GScreenData> screens;
    screens.reserve(nodeInfo.screens.size());
    for (const auto& entry : nodeInfo.screens)
        if (auto screen = GScreenData::make(entry.first, nodeInfo))
            screens.push_back(std::move(*screen));
    return screens;
}

bool operator==(const ServerNode& a, const ServerNode& b) {
    return a.server == b.server && remoteIdentifiers(a) == remoteIdentifiers(b);
}

} // namespace tandrel
