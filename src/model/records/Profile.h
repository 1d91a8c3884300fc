#pragma once
// The kind of a player. Records keep a player's profile as raw text, so a text that names no
// profile is carried unchanged; this type only interprets it.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace tandrel {

enum class Profile { gammaControl, macPlayer, iPhonePlayer, iPadPlayer, appleTVPlayer };

struct ProfileTraits {
    Profile profile;
    std::string_view raw;
    std::int64_t reportedCapabilities; // what a player of this kind puts in its own report
    std::int64_t assumedCapabilities;  // what we assume for a screen that reports none
};

inline constexpr std::array profileTraits{
    ProfileTraits{Profile::gammaControl, "gammaControl", 2, 2},
    ProfileTraits{Profile::macPlayer, "macPlayer", 7, 3},
    ProfileTraits{Profile::iPhonePlayer, "iPhonePlayer", 7, 3},
    ProfileTraits{Profile::iPadPlayer, "iPadPlayer", 7, 3},
    ProfileTraits{Profile::appleTVPlayer, "appleTVPlayer", 23, 19},
};

// Capabilities assumed for a screen whose profile text names no profile.
inline constexpr std::int64_t unknownProfileCapabilities = 3;

constexpr const ProfileTraits& traitsOf(Profile profile) {
    for (const auto& traits : profileTraits)
        if (traits.profile == profile)
            return traits;
    return profileTraits[0];
}

constexpr std::string_view rawValue(Profile profile) {
    return traitsOf(profile).raw;
}

// Exact match, letter case included.
constexpr std::optional<Profile> profileFromText(std::string_view text) {
    for (const auto& traits : profileTraits)
        if (traits.raw == text)
            return traits.profile;
    return std::nullopt;
}

constexpr std::int64_t reportedCapabilities(Profile profile) {
    return traitsOf(profile).reportedCapabilities;
}

constexpr std::int64_t assumedCapabilities(std::string_view profileText) {
    auto profile = profileFromText(profileText);
    return profile ? traitsOf(*profile).assumedCapabilities : unknownProfileCapabilities;
}

// The profile of a networked screen that reports none: a screen without a playing state is a
// gamma-control device, any other an Apple TV player.
constexpr std::string_view assumedProfileText(bool reportsPlaying) {
    return rawValue(reportsPlaying ? Profile::appleTVPlayer : Profile::gammaControl);
}

} // namespace tandrel
