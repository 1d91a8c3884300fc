/*
 * Builds a player record from a networked screen's report, filling absent report values with
 * assumed ones, and instantiates the record's coding once.
 */
#include "model/records/PlayerData.h"
#include "model/foundation/coding/Coding.h"

#include "model/records/Profile.h"

namespace tandrel {

PlayerData PlayerData::fromScreenData(const GScreenData& screen) {
    const GScreenInfo& info = screen.info;
    PlayerData data;
    data.networkIdentifier = screen.networkIdentifier;
    data.remoteIdentifier = screen.remoteIdentifier;
    data.name = screen.name;
    data.gamma = info.gamma.value_or(GammaCurve::identity());
    data.content = info.content.value_or(ContentMode::transparent);
    // The profile is filled first because the capabilities are assumed from it. A playing screen
    // without a profile becomes an Apple TV player with capabilities 19.
    data.profile = info.profile.value_or(std::string(assumedProfileText(info.playing.has_value())));
    data.capabilities = info.capabilities.value_or(assumedCapabilities(*data.profile));
    return data;
}

template struct Coding<PlayerData>;

} // namespace tandrel
