#pragma once
// A machine's thermal state as nodes report it. Records keep the reported integer as it came:
// a peer may report a level we do not know, which must survive and never be forced into a case.
#include <cstdint>
#include <optional>

namespace tandrel {

enum class ThermalState { nominal = 0, fair = 1, serious = 2, critical = 3 };

// The known state of a reported level, or none for a level outside 0 to 3.
constexpr std::optional<ThermalState> thermalState(std::int64_t reported) {
    if (reported < 0 || reported > 3)
        return std::nullopt;
    return ThermalState(reported);
}

} // namespace tandrel
