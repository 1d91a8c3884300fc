/*
 * Implements the window compositor by forwarding nearly every call to the engine's Compositor held
 * in manager_. That compositor is created once, in the constructor, from the player item and the
 * media container of the document's scene. showSlide moves through the player item when there is
 * one and through the engine directly otherwise. Notifications are identified by the engine
 * compositor's pointer.
 */
#include "ui/editing/PlaybackCompositor.h"

#include "document/SceneDocument.h"
#include "engine/playback/Compositor.h"
#include "model/Composition.h"
#include "model/PlayerItem.h"
#include "model/Scene.h"

namespace tandrel {

// Without a document, the engine compositor gets a null media container. manager_ is built from
// player_ after the move, which works because player_ is declared before manager_.
PlaybackCompositor::PlaybackCompositor(std::shared_ptr<PlayerItem> player,
                                       const std::shared_ptr<SceneDocument>& document)
    : player_(std::move(player)),
      manager_(Compositor::make(player_, document ? document->scene()->mediaContainer() : nullptr)) {}

// The item holds its preview weakly: a replaced compositor's manager simply stops answering.
PlaybackCompositor::~PlaybackCompositor() = default;

// Lets the window create compositors without naming this class; each call makes a fresh
// PlaybackCompositor.
CompositorFactory PlaybackCompositor::factory() {
    return [](std::shared_ptr<PlayerItem> player, const std::shared_ptr<SceneDocument>& document) {
        return std::make_shared<PlaybackCompositor>(std::move(player), document);
    };
}

const std::vector<std::shared_ptr<Item>>& PlaybackCompositor::selectedItems() const {
    return manager_->selectedItems();
}

std::shared_ptr<Composition> PlaybackCompositor::playedComposition() const {
    return manager_->composition();
}

void PlaybackCompositor::setSelectedItems(std::vector<std::shared_ptr<Item>> items) {
    manager_->setSelectedItems(std::move(items));
}

void PlaybackCompositor::showSlide(const std::shared_ptr<Slide>& slide) {
    // A null slide, or one that is not in the played composition, does nothing. Otherwise the
    // number passed on is the index plus one: index 2 goes as 3.
    auto index = slide ? manager_->composition()->indexOfSlide(*slide) : std::nullopt;
    if (!index)
        return;
    // With a player item, the item is moved; without one, the engine goes to the slide with no
    // seek (nullopt).
    if (player_)
        player_->moveToSlide(std::int64_t(*index) + 1);
    else
        manager_->goToSlide(std::int64_t(*index) + 1, std::nullopt);
}

double PlaybackCompositor::canvasAspect() const {
    return manager_->canvasAspect(true);
}

std::optional<std::string> PlaybackCompositor::playerID() const {
    return manager_->playerID();
}

const std::vector<std::shared_ptr<Layer>>& PlaybackCompositor::selectedLayers() const {
    return manager_->selectedLayers();
}

void PlaybackCompositor::setSelectedLayers(std::vector<std::shared_ptr<Layer>> layers) {
    manager_->setSelectedLayers(std::move(layers));
}

// Observers must subscribe with the engine compositor as sender, not with this object.
ObjectIdentity PlaybackCompositor::notificationSender() const {
    return manager_.get();
}

void PlaybackCompositor::updateLoadingState() {
    manager_->updateLoadingState(false, nullptr, std::nullopt);
}

std::shared_ptr<Slide> PlaybackCompositor::currentSlide() const {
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
