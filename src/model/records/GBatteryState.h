#pragma once
// The internal battery of a node's machine, as its announcement reports it.
#include "model/foundation/coding/CodingDeclarations.h"

#include <cstdint>

namespace tandrel {

struct GBatteryState {
    enum class State { unplugged, charging, full, missing };

    std::int64_t level = 0; // percent of the maximum capacity, rounded; 0 when missing
    State state = State::missing;

    friend bool operator==(const GBatteryState&, const GBatteryState&) = default;

    template <class Self, class V> static void describe(Self& self, V& v) {
        v("level", self.level);
        v("state", self.state);
    }
};

// A state we do not know fails the record: it would be shown as some other state.
template <> struct EnumCoding<GBatteryState::State> {
    static constexpr std::array cases{
        std::pair{GBatteryState::State::unplugged, 0}, std::pair{GBatteryState::State::charging, 1},
        std::pair{GBatteryState::State::full, 2}, std::pair{GBatteryState::State::missing, 3}};
    static constexpr std::string_view strictName = "battery state";
    static constexpr GBatteryState::State fallback = GBatteryState::State::missing;
};

// Coded once, in GBatteryState.cpp.
extern template struct Coding<GBatteryState>;

} // namespace tandrel
