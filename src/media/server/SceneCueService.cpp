/*
 * Serves one scene to the cue server through the CueService interface. Each call locks the weak
 * scene pointer anew, so once the document's scene is gone, calls give no title, no cues and zero
 * waiting screens, and perform nothing. `setCuesDidChange` routes three of the scene's
 * notifications into one callback; setting it again replaces the earlier observers.
 */
#include "media/server/SceneCueService.h"

#include "model/Cue.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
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

bool SceneCueService::performCue(const std::string& identifier) {
    auto scene = scene_.lock();
    // A gone scene or an unknown identifier answers false, and no cue is performed.
    auto cue = scene ? scene->cue(identifier) : nullptr;
    if (!cue)
        return false;
    scene->goToCue(*cue);
    return true;
}

std::size_t SceneCueService::screensYetToTakeState() const {
    auto scene = scene_.lock();
    if (!scene)
        return 0;
    // Each player is counted, not each screen group: two groups of three players, with one
    // unlinked and one still stamped, give 2.
    std::size_t waiting = 0;
    // A stamp stays on a player's next state until its screen reports that state applied. A screen
    // that is not linked (gone, not yet found again after a restart) took nothing it was sent.
    for (const auto& group : scene->groups())
        for (const auto& player : group->players())
            if (!player->isLinked() || player->nextPlayerState().seqclock)
                ++waiting;
    return waiting;
}

void SceneCueService::setCuesDidChange(std::function<void()> changed) {
    auto scene = scene_.lock();
    // Without a scene, no observers are set up.
    if (!scene)
        return;
    // The one callback is copied into each of the three observers, so any of the notifications
    // calls it.
    auto tell = [changed = std::move(changed)](const Notification&) { changed(); };
    cueListObserver_ = ScopedObserver(std::string(Scene::cueListDidChangeNotification), scene.get(), tell);
    dataObserver_ = ScopedObserver(std::string(Scene::dataDidChangeNotification), scene.get(), tell);
    nameObserver_ =
        ScopedObserver(std::string(SceneDocumentLink::displayNameDidChangeNotification), scene.get(), tell);
}

} // namespace tandrel
