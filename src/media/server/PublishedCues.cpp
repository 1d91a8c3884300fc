#include "media/server/PublishedCues.h"

#include "model/Scene.h"

namespace tandrel {

void PublishedCues::publish(std::vector<CueEntry> cues, std::weak_ptr<const void> owner) {
    std::lock_guard lock(mutex_);
    cues_ = std::move(cues);
    owner_ = std::move(owner);
}

std::optional<CueEntry> PublishedCues::find(std::string_view text) const {
    std::lock_guard lock(mutex_);
    // Only asked whether it is gone: a request thread must not end up holding the scene.
    if (owner_.expired())
        return std::nullopt;
    for (const auto& cue : cues_)
        if (cue.identifier == text)
            return cue;
    if (auto index = cueIndexNamedByPosition(text, cues_.size()))
        return cues_[*index];
    return std::nullopt;
}

} // namespace tandrel
