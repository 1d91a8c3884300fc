#include "document/SceneCodingData.h"
#include "model/foundation/coding/Coding.h"

#include "model/foundation/SystemLog.h"

#include <set>

namespace tandrel {

namespace {

// The identifiers met so far among the items of one kind.
class UniqueIdentifiers {
public:
    explicit UniqueIdentifiers(std::string kind) : kind_(std::move(kind)) {}
    // Throws when `identifier` was met before.
    void add(const std::optional<std::string>& identifier) {
        if (identifier && !seen_.insert(*identifier).second)
            throw CodingError("Two " + kind_ + " have the identifier \"" + *identifier + "\".");
    }
    // Clears `identifier` when it was met before, so that the item made from the record gets a
    // new one (logged): the show opens with every item reachable.
    void renewIfRepeated(std::optional<std::string>& identifier) {
        if (identifier && !seen_.insert(*identifier).second) {
            systemLog("Two " + kind_ + " have the identifier \"" + *identifier +
                      "\"; the later one gets a new identifier.");
            identifier.reset();
        }
    }

private:
    std::string kind_;
    std::set<std::string> seen_;
};

} // namespace

std::vector<CueData> SceneCodingData::cueRecords() const {
    std::vector<CueData> records;
    if (cues) {
        for (const auto& entry : *cues)
            records.push_back(entry.cue);
    } else if (tracks) {
        for (const auto& entry : *tracks)
            records.push_back(
                {entry.track.identifier, entry.track.name.value_or("<" + entry.track.identifier + ">")});
    }
    return records;
}

void SceneCodingData::mend() {
    UniqueIdentifiers groupIdentifiers("groups");
    UniqueIdentifiers playerIdentifiers("players");
    if (groups) {
        for (auto& group : *groups) {
            groupIdentifiers.renewIfRepeated(group.group.identifier);
            for (auto& screen : group.screens)
                playerIdentifiers.renewIfRepeated(screen.identifier);
        }
    }
    UniqueIdentifiers cueIdentifiers("cues");
    for (const auto& cue : cueRecords())
        cueIdentifiers.add(cue.identifier);
}

template struct Coding<TrackData>;
template struct Coding<SceneTrackCodingData>;
template struct Coding<SceneCueCodingData>;
template struct Coding<SceneGroupCodingData>;
template struct Coding<SceneCodingData>;

} // namespace tandrel
