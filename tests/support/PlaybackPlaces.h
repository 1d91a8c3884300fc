#pragma once
// A scene document's tree without what the players and the performance fill in (slide, track,
// playing, what the screens measured and announced, as their content mode): what the operator
// built, to compare.
#include "model/foundation/coding/Json.h"

#include <string>
#include <vector>

namespace tandrel::test {

inline Json withoutPlaybackPlaces(Json tree) {
    static const std::vector<std::string> filledIn{"slideNumber",
                                                   "trackID",
                                                   "playing",
                                                   "seek",
                                                   "measuredScreenSize",
                                                   "availableModes",
                                                   "displayMode",
                                                   "profile",
                                                   "version",
                                                   "build",
                                                   "renderStack",
                                                   "capabilities",
                                                   "refreshRate",
                                                   "availableVInputs",
                                                   "screenBrightness",
                                                   "mute",
                                                   "content"};
    if (tree.is_object())
        for (const auto& key : filledIn)
            tree.erase(key);
    if (tree.is_object() || tree.is_array())
        for (auto& child : tree)
            child = withoutPlaybackPlaces(child);
    return tree;
}

} // namespace tandrel::test
