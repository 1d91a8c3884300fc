#pragma once
// The two messages of one state push, built from the players handed to the directory. Each player
// is read as it is at push time: its linked server, its record's identifiers, track and slide, its
// next state and its broadcast wish.
#include "gateway/wire/GTandrelMessage.h"
#include "gateway/wire/Recipient.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tandrel {

class Player;

struct BroadcastPass {
    // Equal track-and-slide states together, each with the screens of each node it is for.
    std::vector<GMultiScreenState> groups;
    // The machines of those screens: a "set-state" goes out only for two or more.
    std::vector<Recipient> machines;
};

// Takes the broadcast wish of every linked player that has one (clearing it) and groups their
// track and slide by equal state. A player without both identifiers, or whose network identifier
// names no node, is left out of the groups.
BroadcastPass broadcastPass(const std::vector<std::shared_ptr<Player>>& players);

// The media folder address that a player's pushed composition refers to, or none to leave its
// media names as they are.
using MediaFolderForPlayer = std::function<std::optional<std::string>(const Player&)>;

// Per machine, in first-seen order: each linked screen's next state (the first player of a screen
// wins). A state with a composition gets the player's track and slide, and media addresses under
// the folder given for the player.
std::vector<std::pair<Recipient, ScreenStates>>
machinePass(const std::vector<std::shared_ptr<Player>>& players, const MediaFolderForPlayer& mediaFolder);

} // namespace tandrel
