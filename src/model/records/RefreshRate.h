#pragma once
// The output refresh rate a controller asks of a player. It travels as its raw text; a text that
// names no rate fails the record holding it (no fallback to `default_`).
#include "model/foundation/coding/CodingDeclarations.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace tandrel {

enum class RefreshRate { default_, fps23_98, fps24, fps25, fps29_97, fps30, fps50, fps59_94, fps60, auto_ };

template <> struct EnumCoding<RefreshRate> {
    using SV = std::string_view;
    static constexpr std::array cases{
        std::pair{RefreshRate::default_, SV("default")}, std::pair{RefreshRate::fps23_98, SV("23.98")},
        std::pair{RefreshRate::fps24, SV("24")},         std::pair{RefreshRate::fps25, SV("25")},
        std::pair{RefreshRate::fps29_97, SV("29.97")},   std::pair{RefreshRate::fps30, SV("30")},
        std::pair{RefreshRate::fps50, SV("50")},         std::pair{RefreshRate::fps59_94, SV("59.94")},
        std::pair{RefreshRate::fps60, SV("60")},         std::pair{RefreshRate::auto_, SV("auto")}};
    static constexpr std::string_view strictName = "refresh rate";
    static constexpr RefreshRate fallback = RefreshRate::default_;
};

// The rates offered in the player inspector, in menu order (a menu index is an index into this
// list). 25, 29.97 and 30 can be read, stored and sent but not chosen there.
inline constexpr std::array refreshRateChoices{
    RefreshRate::default_, RefreshRate::fps60,    RefreshRate::fps59_94, RefreshRate::fps50,
    RefreshRate::fps24,    RefreshRate::fps23_98, RefreshRate::auto_};

// The menu index of a rate, or -1 when the rate is absent or not offered.
constexpr int refreshRateChoiceIndex(std::optional<RefreshRate> rate) {
    for (std::size_t i = 0; i < refreshRateChoices.size(); ++i)
        if (rate == refreshRateChoices[i])
            return int(i);
    return -1;
}

} // namespace tandrel
