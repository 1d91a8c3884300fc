#pragma once
// A picture of the lists and inspectors, named by its system symbol (or image asset) and its size:
// standard for the inspector, large for list rows. The views turn it into an icon.
#include "model/records/Profile.h"

#include <optional>
#include <string>

namespace tandrel {

struct SymbolImage {
    std::string name;
    bool large = false;

    friend bool operator==(const SymbolImage&, const SymbolImage&) = default;
};

// The profile's picture: "display", "iphone", "ipad" or "appletv"; for no profile the large
// "display" whatever size is asked.
SymbolImage profileImage(std::optional<Profile> profile, bool large);

} // namespace tandrel
