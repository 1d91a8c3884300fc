#include "document/SceneCodingData.h"

#include <set>

namespace tandrel {

namespace {

// Throws when `identifier` was met before among the items of one kind.
class UniqueIdentifiers {
public:
    explicit UniqueIdentifiers(std::string kind) : kind_(std::move(kind)) {}
    void add(const std::optional<std::string>& identifier) {
        if (identifier && !seen_.insert(*identifier).second)
            throw CodingError("Two " + kind_ + " have the identifier \"" + *identifier + "\".");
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

void SceneCodingData::mend() const {
    UniqueIdentifiers groupIdentifiers("groups");
    UniqueIdentifiers playerIdentifiers("players");
    if (groups) {
        for (const auto& group : *groups) {
            groupIdentifiers.add(group.group.identifier);
            for (const auto& screen : group.screens)
                playerIdentifiers.add(screen.identifier);
        }
    }
    UniqueIdentifiers cueIdentifiers("cues");
    for (const auto& cue : cueRecords())
        cueIdentifiers.add(cue.identifier);
}

} // namespace tandrel
