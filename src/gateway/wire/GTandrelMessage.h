#pragma once
// A received gateway message: the command with its decoded payload.
#include "model/records/GNodeInfo.h"
#include "model/records/GScanInfo.h"
#include "model/records/GScreenState.h"
#include "model/records/GSubInfo.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tandrel {

// The command words, as peers write them.
namespace gtandrelCommand {
inline constexpr std::string_view ann = "ann";
inline constexpr std::string_view scan = "scan";
inline constexpr std::string_view sub = "sub";
inline constexpr std::string_view stateUpdate = "state-update";
inline constexpr std::string_view setState = "set-state";
} // namespace gtandrelCommand

// Screen states by the receiver's screen identifier.
using ScreenStates = std::map<std::string, GScreenState>;

struct GTandrelMessage {
    struct Ann {
        GNodeInfo node;
    };
    // A scan or subscription whose payload does not decode still counts, without payload.
    struct Scan {
        std::optional<GScanInfo> info;
    };
    struct StateUpdate {
        ScreenStates states;
    };
    struct SetState {
        std::vector<GMultiScreenState> states;
    };
    struct Sub {
        std::optional<GSubInfo> info;
    };

    std::variant<Ann, Scan, StateUpdate, SetState, Sub> payload;
    // Bytes its decoded records hold, as charged while they were decoded (a tree the records were
    // read from is gone by then): what the message weighs in the receive queue.
    std::size_t decodedSize = 0;
};

} // namespace tandrel
