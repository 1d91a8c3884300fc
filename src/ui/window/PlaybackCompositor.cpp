/*
 * A compositor backed by its own PlaybackManager. It builds a manager over the player item's
 * composition, registers that manager as the item's preview playback, and forwards slide queries
 * and moves to it. factory() wraps construction in the CompositorFactory shape that the presenter
 * calls.
 */
#include "ui/window/PlaybackCompositor.h"

#include "document/SceneDocument.h"
#include "engine/playback/PlaybackManager.h"
#include "model/Composition.h"
#include "model/PlayerItem.h"
#include "model/Scene.h"

namespace tandrel {

PlaybackCompositor::PlaybackCompositor(std::shared_ptr<PlayerItem> player,
                                       const std::shared_ptr<SceneDocument>& document)
    : player_(std::move(player)) {
    auto composition = player_ ? player_->composition() : nullptr;
    // Without an item or composition, a new composition over the document's media container is
    // built (none without a document), so the manager always gets a composition.
    if (!composition)
        composition = Composition::make(document ? document->scene()->mediaContainer() : nullptr);
    manager_ = PlaybackManager::make(std::move(composition), 0);
    // Only a real item is given the preview; without one the manager serves this compositor alone.
    if (player_)
        player_->setPreviewPlayback(manager_);
}

// The item holds its preview weakly: a replaced compositor's manager simply stops answering.
PlaybackCompositor::~PlaybackCompositor() = default;

CompositorFactory PlaybackCompositor::factory() {
    return [](std::shared_ptr<PlayerItem> player, const std::shared_ptr<SceneDocument>& document) {
        return std::make_shared<PlaybackCompositor>(std::move(player), document);
    };
}

std::shared_ptr<Slide> PlaybackCompositor::currentSlide() const {
    // Each slide question goes to the manager, so the answers follow its playback as it moves.
    return manager_->currentSlide();
}

std::shared_ptr<Slide> PlaybackCompositor::slideAfter(const std::shared_ptr<Slide>& slide) const {
    return manager_->slideAfter(slide);
}

std::shared_ptr<Slide> PlaybackCompositor::slideBefore(const std::shared_ptr<Slide>& slide) const {
    return manager_->slideBefore(slide);
}

void PlaybackCompositor::goToSlide(std::optional<std::int64_t> slideNumber, std::optional<double> seek) {
    manager_->goToSlide(slideNumber, seek);
}

} // namespace tandrel
