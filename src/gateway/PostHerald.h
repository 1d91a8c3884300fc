#pragma once
// A post names no port: a player cannot tell the controller's posts from those of any other process
// on its host, so it takes a new realm by post only after the takeover silence (StateSequencing).
// So that a controller restarted at its seat is followed from its first state however large, each
// stamped state it posts goes with a herald: a datagram from its gateway's port carrying the same
// screens' stamps alone, stamped a moment before the state. The herald moves nothing (a state is a
// partial change, and this one holds only its stamps); taken from the seat, it brings the new realm
// there, and the posted state, stamped later in that realm, follows it. From any other port it
// waits out the silence like any state, and so does the post behind it.
#include "gateway/wire/GTandrelMessage.h"

#include <optional>
#include <vector>

namespace tandrel {

// The herald of states about to be posted: each stamped state's stamps alone, `heraldLead` earlier;
// none when no state is stamped.
std::optional<ScreenStates> heraldOf(const ScreenStates& states);
std::optional<std::vector<GMultiScreenState>> heraldOf(const std::vector<GMultiScreenState>& states);

} // namespace tandrel
