#pragma once
// The kind label of a player as the lists and inspectors show it: the profile's first words, an
// optional extra text (the player's version), an em dash and the kind of device.
#include "model/records/Profile.h"

#include <optional>
#include <string>
#include <string_view>

namespace tandrel {

// "Lorvane Player 2.1 — iPad". No profile reads like gamma control.
std::string playerProfileLabel(std::optional<Profile> profile, std::optional<std::string_view> extra);

} // namespace tandrel
