#pragma once
// A cheap look at a stranger's state before any costly decode: only its first stateLookBytes of
// text are read, and they must show that the state is for this node. A "state-update" shows it by a
// top-level key naming one of this node's players, a "set-state" by a group whose screens name this
// node. A controller sends each machine a "state-update" of that machine's players only, so its
// first key names one of them; its broadcast "set-state" holds a track and slide a group, and every
// screen it names gets the same state in its machine's "state-update" of the same push, so refusing
// a broadcast whose groups for this node come late loses nothing. A state that does not show it is
// refused at the look's cost, whatever it would have cost whole, and claims no share and no turn:
// strangers whose states are for other nodes cost a newcomer the look each, not a decode. One read
// whole within the look (a few groups for other nodes) is answered as its decode would have been.
// A binary property list cannot be read from its start alone: its screens are found as their string
// objects among its first bytes, where a writer puts a dictionary's keys before their values.
// Stateless: safe on any thread.
#include "gateway/wire/Datagram.h"
#include "gateway/wire/PayloadBudget.h"
#include "gateway/wire/ReceivingScreens.h"
#include "model/foundation/RepeatedLines.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tandrel {

// The text a look reads. A controller's state names this node within its first hundred bytes (the
// "state-update"'s first key) or its first hundred groups (a broadcast's); a few hundred strangers
// each looked at once cost a few MiB, a fraction of one stranger's decode share.
inline constexpr std::size_t stateLookBytes = std::size_t(16) << 10;

enum class StateLookVerdict {
    forThisNode,
    // Read whole within the look, well-formed, and naming none of this node's screens: its decode
    // would give the message without states.
    forOtherNodes,
    // Not shown within the look: refused.
    notShown,
    // The stream is malformed or cut short within the look: the state is left to its decode, which
    // fails as early.
    undecided,
};

// What the first stateLookBytes of the state's text show. A text that ends within them, or is
// malformed there, shows only what came before.
StateLookVerdict lookAtState(std::string_view command, std::span<const std::uint8_t> payload,
                             GTandrelCoder coder, const ReceivingScreens& screens);

// What becomes of a stranger's payload once looked at: decoded as before, or not decoded and either
// its message without states (read whole at the look: still answered) or none (refused).
struct LookedAt {
    bool decode = true;
    std::optional<GTandrelMessage> message;
    // Not decoded: what it costs its sender.
    std::size_t charged = 0;
};

// Any but a state, and any on a node without screens of its own, is decoded as before. A refusal is
// logged through `failures` as a failed decode is.
LookedAt lookAtStrangersPayload(std::string_view command, std::span<const std::uint8_t> payload,
                                GTandrelCoder coder, const ReceivingScreens* screens,
                                RepeatedLines* failures);

} // namespace tandrel
