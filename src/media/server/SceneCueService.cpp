#include "media/server/SceneCueService.h"

#include "model/Cue.h"
#include "model/Scene.h"
#include "model/SceneDocumentLink.h"

namespace tandrel {

namespace {

CueEntry entry(const Cue& cue) {
    return {cue.identifier(), cue.name()};
}

} // namespace

SceneCueService::SceneCueService(std::weak_ptr<Scene> scene) : scene_(std::move(scene)) {}

std::optional<std::string> SceneCueService::documentTitle() const {
    auto scene = scene_.lock();
    auto document = scene ? scene->document() : nullptr;
    if (!document)
        return std::nullopt;
    return document->displayName();
}

std::vector<CueEntry> SceneCueService::cues() const {
    std::vector<CueEntry> entries;
    if (auto scene = scene_.lock()) {
        entries.reserve(scene->cues().size());
        for (const auto& cue : scene->cues())
            entries.push_back(entry(*cue));
    }
    return entries;
}

std::optional<CueEntry> SceneCueService::performCue(std::string_view text) {
    auto scene = scene_.lock();
    auto cue = scene ? scene->cueForIdentifier(text) : nullptr;
    if (!cue)
        return std::nullopt;
    // The answer names the cue as it was asked for, whatever performing it changes.
    CueEntry performed = entry(*cue);
    scene->goToCue(*cue);
    return performed;
}

} // namespace tandrel
