#include "media/server/PublishedCues.h"

#include "model/Scene.h"

namespace tandrel {

PublishedCues PublishedCues::of(const CueService* service) {
    if (!service)
        return {};
    return {service->documentTitle(), service->cues(), service->cuesOwner()};
}

std::optional<std::string> PublishedCues::shownTitle() const {
    return owner.expired() ? std::nullopt : title;
}

std::vector<CueEntry> PublishedCues::shownCues() const {
    return owner.expired() ? std::vector<CueEntry>{} : cues;
}

std::optional<CueEntry> PublishedCues::find(std::string_view text) const {
    if (owner.expired())
        return std::nullopt;
    for (const auto& cue : cues)
        if (cue.identifier == text)
            return cue;
    if (auto index = cueIndexNamedByPosition(text, cues.size()))
        return cues[*index];
    return std::nullopt;
}

} // namespace tandrel
