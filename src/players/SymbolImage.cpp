/*
 * Maps a profile to its symbol name, keeping the asked size except when there is no profile.
 */
#include "players/SymbolImage.h"

namespace tandrel {

SymbolImage profileImage(std::optional<Profile> profile, bool large) {
    if (!profile)
        return {"display", true};
    switch (*profile) {
    case Profile::gammaControl:
    case Profile::macPlayer:
        return {"display", large};
    case Profile::iPhonePlayer:
        return {"iphone", large};
    case Profile::iPadPlayer:
        return {"ipad", large};
    case Profile::appleTVPlayer:
        return {"appletv", large};
    }
    // Reached only for a value outside the listed cases, which gets the same large display as no
    // profile.
    return {"display", true};
}

} // namespace tandrel
