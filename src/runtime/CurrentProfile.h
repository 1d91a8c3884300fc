#pragma once
// The kind of player this program reports itself as: a computer player in the player editions,
// none in the controller edition.
#include "model/Edition.h"
#include "model/records/Profile.h"

#include <optional>

namespace tandrel {

inline std::optional<Profile> currentProfile() {
    if (Edition::isController())
        return std::nullopt;
    return Profile::macPlayer;
}

} // namespace tandrel
