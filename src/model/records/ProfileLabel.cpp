/*
 * Builds a player's kind label from fixed first words and device words chosen per profile. An
 * absent profile is read as gamma control.
 */
#include "model/records/ProfileLabel.h"

namespace tandrel {
namespace {

struct LabelWords {
    std::string_view first;
    std::string_view device;
};

LabelWords labelWords(std::optional<Profile> profile) {
    switch (profile.value_or(Profile::gammaControl)) {
    case Profile::gammaControl:
        return {"Gamma Control", "Mac"};
    case Profile::macPlayer:
        return {"Lorvane Player", "Mac"};
    case Profile::iPhonePlayer:
        return {"Lorvane Player", "iPhone"};
    case Profile::iPadPlayer:
        return {"Lorvane Player", "iPad"};
    case Profile::appleTVPlayer:
        return {"Lorvane Player", "Apple TV"};
    }
    // Reached only for a value outside the enum's cases, which then gets the gamma-control words.
    return {"Gamma Control", "Mac"};
}

} // namespace

std::string playerProfileLabel(std::optional<Profile> profile, std::optional<std::string_view> extra) {
    LabelWords words = labelWords(profile);
    std::string label(words.first);
    // An extra text sits between the first words and the em dash. Without one, the label is the
    // first words, the dash and the device.
    if (extra) {
        label += ' ';
        label += *extra;
    }
    label += " \u2014 ";
    label += words.device;
    return label;
}

} // namespace tandrel
