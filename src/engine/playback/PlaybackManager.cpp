/*
 * Plays one composition through a frame-source tree and keeps that tree's rate, volume, canvas and
 * slide in step with the output's settings, its holds and the arrival or failure of media. make
 * builds the manager and then runs start, which must come after a shared pointer owns it, because
 * every observer holds only a weak pointer and ignores notifications once the manager is gone.
 * Media notifications are mostly deferred to the next main-queue turn and coalesced through
 * pending flags. From there they reach refreshLoadingState, which sets isLoading_ and carries out
 * pendingGoToSlide_ through updatePlayingState, or the stall path, which reloads single shown
 * layer sources. playbackFailures_ and stallReloads_ are keyed by media location and outlive tree
 * rebuilds; only a cleaned staging area, a new composition, a new file or a picture shown again
 * clears a failure.
 */
#include "engine/playback/PlaybackManager.h"

#include "engine/playback/FrameSourceAVQueue.h"
#include "engine/playback/FrameSourcePlayer.h"
#include "engine/playback/LayerMedia.h"
#include "engine/playback/MediaNeedOrder.h"
#include "media/FailureRetries.h"
#include "media/MediaContainer.h"
#include "media/RemoteMediaBase.h"
#include "model/Composition.h"
#include "model/Layer.h"
#include "model/Slide.h"
#include "model/foundation/HostClock.h"
#include "model/foundation/MainQueue.h"
#include "model/foundation/Topic.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tandrel {

namespace {

// A reset that follows an ordinary event, not a failure.
void reportReset(std::string_view line) {
    // Logged at info level, unlike the warnings that failures and stall reloads write.
    logTopic(LogLevel::info, Topic::playback, line);
}

} // namespace

std::shared_ptr<PlaybackManager> PlaybackManager::make(std::shared_ptr<Composition> composition, int tag) {
    // Built with new because the constructor is protected. start runs only once the shared pointer
    // owns the manager, since weak_from_this() is empty before that.
    std::shared_ptr<PlaybackManager> manager(new PlaybackManager(std::move(composition), tag));
    manager->start();
    return manager;
}

PlaybackManager::PlaybackManager(std::shared_ptr<Composition> composition, int tag)
    : tag_(tag), composition_(std::move(composition)) {}

PlaybackManager::~PlaybackManager() {
    // Without this, the media store would go on keeping this output's media after it is gone.
    withdrawMediaNeeds();
}

void PlaybackManager::withdrawMediaNeeds() const {
    // The needs are keyed by this manager's address. An empty list with a near count of 0
    // withdraws them, and without a composition or container there is nothing to withdraw.
    if (composition_ && composition_->mediaContainer())
        composition_->mediaContainer()->setNeededMedia(this, {}, 0);
}

void PlaybackManager::start() {
    // Each observer captures this weak pointer, so no observer keeps the manager alive.
    std::weak_ptr<PlaybackManager> weak = weak_from_this();
    // Video sources report a stall on the main thread, from inside their own updates: the reload
    // waits for the next turn of the main queue, and is dropped when the stalled tree is gone by
    // then (several of its sources may stall at once).
    auto stalled = [weak](const Notification& notification) {
        auto self = weak.lock();
        // Maps the notifying object's address to a source of this manager's current tree,
        // preloaded neighbours included. Stalls of other outputs or of a replaced tree resolve to
        // null and stop here.
        FrameSource* source = self ? self->treeSource(notification.object.address()) : nullptr;
        const auto* queue = dynamic_cast<const VideoQueueSource*>(source);
        const auto asset = queue ? queue->currentItem() : nullptr;
        if (!asset)
            return;
        const auto* video = dynamic_cast<const FrameSourceAVQueue*>(source);
        // known is true only when notePlaybackFailure returned false, that is, the same failure
        // was recorded already. A source that is not a FrameSourceAVQueue never counts as known.
        const bool known = video && !self->notePlaybackFailure(*video);
        // A neighbour made ready is reloaded once shown (slideDidChange), not before: its failure
        // is known and reported meanwhile.
        if (!self->isShown(*source))
            return;
        // Gives up only for a known failure of a file path. For example, the first stall of a
        // local file records the failure, so known is false and it is still retried; network media
        // is never given up.
        self->stallOnNextTurn(asset->location,
                              known && std::holds_alternative<std::filesystem::path>(asset->location));
    };
    pipelineStallObserver_ =
        ScopedObserver(std::string(FrameSourceAVQueue::pipelineStalledNotification), nullptr, stalled);
    mediaShownObserver_ =
        ScopedObserver(std::string(FrameSourceAVQueue::didShowMediaNotification), nullptr,
                       [weak](const Notification& notification) {
                           auto self = weak.lock();
                           // Only sources of the current tree count, as for stalls.
                           const auto* video = dynamic_cast<const FrameSourceAVQueue*>(
                               self ? self->treeSource(notification.object.address()) : nullptr);
                           const auto asset = video ? video->currentItem() : nullptr;
                           // A file at hand that failed stays failed until a new one arrives: its first
                           // pictures may show before it fails again.
                           if (!asset || !std::holds_alternative<std::string>(asset->location))
                               return;
                           // The location is copied into the task, and mediaDidShow runs on a
                           // later turn only if the manager still exists.
                           mainQueue().post([weak, location = asset->location] {
                               if (auto self = weak.lock())
                                   self->mediaDidShow(location);
                           });
                       });
    cleanedStagingAreaObserver_ = ScopedObserver(std::string(MediaContainer::didCleanStagingAreaNotification),
                                                 nullptr, [weak](const Notification&) {
                                                     mainQueue().post([weak] {
                                                         if (auto self = weak.lock()) {
                                                             reportReset("Cleaned staging area");
                                                             // Cleared before the rebuild so the new tree reports
                                                             // none of the old playback failures.
                                                             self->playbackFailures_.clear();
                                                             // Rebuilds the whole tree, unlike the per-layer
                                                             // stall reloads.
                                                             self->reloadComposition();
                                                         }
                                                     });
                                                 });
    mediaAvailabilityObserver_ =
        ScopedObserver(std::string(MediaContainer::mediaAvailabilityDidChangeNotification), nullptr,
                       [weak](const Notification&) {
                           // Coalesced into one refresh per main-queue turn by
                           // mediaAvailabilityDidChange.
                           if (auto self = weak.lock())
                               self->mediaAvailabilityDidChange();
                       });
    fileArrivalObserver_ = ScopedObserver(std::string(MediaContainer::fileDidArriveNotification), nullptr,
                                          [weak](const Notification& notification) {
                                              // The notifying object is taken to be the container;
                                              // a missing arrived file is ignored.
                                              const auto* container = static_cast<const MediaContainer*>(
                                                  notification.object.address());
                                              auto self = weak.lock();
                                              if (self && container && container->arrivedFile())
                                                  self->fileDidArrive(*container->arrivedFile());
                                          });
    // A video file's facts are read off the main thread: a slide waiting for them may go on.
    layerAssetObserver_ =
        ScopedObserver(std::string(Layer::assetDidChangeNotification), nullptr, [weak](const Notification&) {
            if (auto self = weak.lock())
                self->mediaAvailabilityDidChange();
        });
    // The report carries the failures and whether media still come: it follows them at once.
    layerErrorObserver_ = ScopedObserver(std::string(Layer::loadErrorDidChangeNotification), nullptr,
                                         [weak](const Notification& notification) {
                                             auto self = weak.lock();
                                             const auto* layer =
                                                 static_cast<const Layer*>(notification.object.address());
                                             // Compared by shared pointer, so only layers of this
                                             // manager's own composition trigger a report.
                                             if (self && layer && layer->composition() == self->composition_)
                                                 self->reportOnNextTurn();
                                         });
    stillArrivalObserver_ = ScopedObserver(std::string(MediaContainer::newImageMediaAvailableNotification),
                                           nullptr, [weak](const Notification&) {
                                               if (auto self = weak.lock())
                                                   self->reportOnNextTurn();
                                           });
    // isLoading_ starts true, so the tree is made under the loading hold. The update that follows
    // recomputes the hold with no request waiting.
    makeTree(composition_);
    updateLoadingState(false, nullptr, std::nullopt);
    if (!isPaused_)
        applyRate(1);
    // The tree starts on the first slide, or on none when the composition has no slides.
    const auto& slides = composition_->slides();
    if (tree_)
        tree_->goToSlide(slides.empty() ? nullptr : slides.front(), std::nullopt);
}

// --- Tree ---

void PlaybackManager::makeTree(std::shared_ptr<Composition> composition,
                               const std::shared_ptr<Slide>& start) {
    // Needs are withdrawn from the old container only when the container changes. With the same
    // one, the needs stated below for the new tree go under the same key.
    if (composition_ && composition && composition_->mediaContainer() != composition->mediaContainer())
        withdrawMediaNeeds();
    composition_ = std::move(composition);
    // Read while the old tree still stands, so the slide identifier in it is the old tree's
    // current slide.
    const CanvasInfo canvas = canvasInfo();
    // The new tree asks for the media near its first slide as it is made: they are needed first, so
    // that their downloads go first and what the others bring gives way to them.
    tree_.reset();
    // tree_ is empty here, so currentSlide() is null and the order is built from start alone,
    // before the new tree begins loading anything.
    stateMediaNeeds(start);
    tree_ = FrameSourcePlayer::make(composition_, canvas, start);
    // Weak, so the tree never owns its manager.
    tree_->delegate = weak_from_this();
    // Captures this directly. The observer is a member, dropped with the manager and replaced on
    // every rebuild, so it only follows the current queue.
    if (FrameSourceSlideQueue* queue = slideQueue())
        slideObserver_ = ScopedObserver(std::string(FrameSourceSlideQueue::currentSlideDidChangeNotification),
                                        queue, [this](const Notification&) {
                                            // Needs and loading are updated before the slide is
                                            // announced.
                                            slideDidChange();
                                            currentSlideDidChange();
                                        });
    else
        slideObserver_ = {};
    // The new tree starts without the output's volume, so it is applied again.
    applyVolume();
}

void PlaybackManager::setComposition(std::shared_ptr<Composition> composition,
                                     const std::shared_ptr<Slide>& start) {
    playbackFailures_.clear();
    makeTree(std::move(composition), start);
}

FrameSourceSlideQueue* PlaybackManager::slideQueue() const {
    // The tree's base is its slide queue.
    return tree_ ? tree_->base().get() : nullptr;
}

std::shared_ptr<Slide> PlaybackManager::currentSlide() const {
    FrameSourceSlideQueue* queue = slideQueue();
    return queue ? queue->slide() : nullptr;
}

// --- Canvas ---

void PlaybackManager::setSceneRect(const Rect& rect) {
    // Each canvas setter ignores an equal value, so the tree is only pushed a new CanvasInfo on
    // real change.
    if (rect == sceneRect_)
        return;
    sceneRect_ = rect;
    pushCanvasInfo();
}

void PlaybackManager::setRenderingScaleFactor(double factor) {
    if (factor == renderingScaleFactor_)
        return;
    renderingScaleFactor_ = factor;
    pushCanvasInfo();
}

void PlaybackManager::setForcedAspectRatio(std::optional<double> ratio) {
    if (ratio == forcedAspectRatio_)
        return;
    forcedAspectRatio_ = ratio;
    pushCanvasInfo();
}

void PlaybackManager::setMeasuredRefreshRate(double hertz) {
    if (hertz == measuredRefreshRate_)
        return;
    measuredRefreshRate_ = hertz;
    pushCanvasInfo();
}

void PlaybackManager::setPlayerID(std::optional<std::string> playerID) {
    if (playerID == playerID_)
        return;
    playerID_ = std::move(playerID);
    pushCanvasInfo();
}

void PlaybackManager::setPlayerInfo(const PlayerInfo& info) {
    if (info == playerInfo_)
        return;
    playerInfo_ = info;
    pushCanvasInfo();
}

void PlaybackManager::pushCanvasInfo() {
    // Nothing is pushed without a tree; makeTree reads canvasInfo() afresh when it builds one.
    if (tree_)
        tree_->setCanvasInfo(canvasInfo());
}

// Example: scene 0,0,1920,1080 at scale 1 with ratio 4/3 is inset to 1900×1060. Since 4/3 < 1.79,
// the width becomes 1413.33, centred at x 253.33 with y 10, and the result is 253,10,1414,1060.
// With ratio 2 the else branch gives height 950 at y 65.
Rect PlaybackManager::canvasRect() const {
    Rect r = sceneRect_;
    if (forcedAspectRatio_) {
        const double a = *forcedAspectRatio_;
        // The margin scales with the rendering factor: 10 at factor 1, 20 at factor 2.
        r = sceneRect_.insetBy(10 * renderingScaleFactor_, 10 * renderingScaleFactor_);
        if (a < r.width / r.height) {
            r.width = a * r.height;
            // Centred on the scene rectangle, whose centre the symmetric inset keeps.
            r.x = sceneRect_.x + (sceneRect_.width - r.width) * 0.5;
        } else {
            r.height = r.width / a;
            r.y = sceneRect_.y + (sceneRect_.height - r.height) * 0.5;
        }
    }
    return {std::floor(r.x), std::floor(r.y), std::ceil(r.width), std::ceil(r.height)};
}

CanvasInfo PlaybackManager::canvasInfo() const {
    CanvasInfo info;
    info.rect = canvasRect();
    info.playerInfo = playerInfo_;
    info.playerID = playerID_;
    if (auto slide = currentSlide())
        info.slideID = slide->identifier();
    info.measuredRefreshRate = measuredRefreshRate_;
    return info;
}

Rect PlaybackManager::contentRect() const {
    // Empty rectangle without a tree.
    return tree_ ? tree_->contentCanvasInfo().rect : Rect{};
}

void PlaybackManager::setContentRect(const Rect&) {}

// --- Track and sound ---

void PlaybackManager::setMute(bool mute) {
    mute_ = mute;
    applyVolume();
}

void PlaybackManager::setCurrentTrack(SpecialTrack track) {
    if (track == currentTrack_)
        return;
    currentTrack_ = track;
    NotificationCenter::defaultCenter().post(currentSlideDidChangeNotification, this);
    applyVolume();
}

void PlaybackManager::applyVolume() {
    // Sound only on the playback track and when not muted; any other track plays silent.
    if (tree_)
        tree_->setVolume(currentTrack_ == SpecialTrack::playback && !mute_ ? 1.0f : 0.0f);
}

void PlaybackManager::applyRate(float rate) {
    if (tree_)
        tree_->setRate(rate);
}

std::optional<std::string> PlaybackManager::waitingReason() const {
    FrameSourceSlideQueue* queue = slideQueue();
    // Only a slide queue whose current base is an AV queue can give a reason; a rate of 0 means
    // held, which gives none.
    auto* video = queue ? dynamic_cast<FrameSourceAVQueue*>(queue->base().get()) : nullptr;
    if (!video || video->rate() == 0)
        return std::nullopt;
    const av::QueuePlayer& player = video->player();
    if (!player.currentItem())
        return std::string(noItemToPlayReason);
    if (player.status() != av::QueuePlayer::Status::readyToPlay)
        return std::string(evaluatingBufferingRateReason);
    return std::nullopt;
}

// --- Holds ---

void PlaybackManager::updatePlayingState() {
    // The rate drops before a waiting request is carried out, and rises only after it, so a held
    // tree changes slide at rate 0.
    if (!isPlaying())
        applyRate(0);
    if (pendingGoToSlide_ && !isLoading_) {
        // Moved out and cleared before the jump, so anything reading targetSlide() from here on
        // sees no stale request.
        GoToSlide request = std::move(*pendingGoToSlide_);
        pendingGoToSlide_.reset();
        if (tree_)
            tree_->goToSlide(request.slide, request.seek);
    }
    if (isPlaying())
        applyRate(1);
    // Posted on every call, even when nothing changed.
    NotificationCenter::defaultCenter().post(playingStateDidChangeNotification, this);
}

void PlaybackManager::updateLoadingState(bool resetErrors, std::shared_ptr<Slide> slide,
                                         std::optional<double> seek) {
    if (resetErrors) {
        // Load errors are cleared on overlays and on every slide's base layers, not only the shown
        // ones.
        for (const auto& [identifier, layer] : composition_->overlayLayers())
            layer->clearLoadError();
        for (const auto& each : composition_->slides())
            for (const auto& [identifier, layer] : each->baseLayers())
                layer->clearLoadError();
    }
    if (slide)
        pendingGoToSlide_ = GoToSlide{std::move(slide), seek};
    // A new request may start the hold even on a slide already on screen.
    refreshLoadingState(true);
}

void PlaybackManager::refreshLoadingState(bool mayStartHolding) {
    // Every layer resolves its media first, so awaitsMedia below sees up-to-date state.
    requestMedia();
    // Example: with mayStartHolding false, no request waiting and not loading, a current slide
    // whose still is asked for again does not start a hold; an existing hold or a waiting request
    // keeps it.
    const bool holds = awaitsMedia(targetSlide()) && (mayStartHolding || isLoading_ || pendingGoToSlide_);
    const bool wasLoading = std::exchange(isLoading_, holds);
    // Only a change of the hold runs the playing-state update: leaving it announces the slide,
    // entering it tells the server.
    if (wasLoading != isLoading_) {
        updatePlayingState();
        if (!isLoading_)
            announceCurrentSlide();
        else if (playbackStateDidChange)
            playbackStateDidChange();
    }
    if (tree_) {
        // The queue and the overlays take up changed media on every refresh, whether or not the
        // hold changed.
        if (FrameSourceSlideQueue* queue = slideQueue())
            queue->refreshMedia();
        for (const auto& overlay : tree_->overlays())
            overlay->refreshMedia();
    }
    NotificationCenter::defaultCenter().post(loadingStateDidChangeNotification, this);
}

std::shared_ptr<Slide> PlaybackManager::targetSlide() const {
    // A request naming no slide falls back to the current slide.
    return pendingGoToSlide_ && pendingGoToSlide_->slide ? pendingGoToSlide_->slide : currentSlide();
}

std::vector<std::shared_ptr<Layer>>
PlaybackManager::layersShownOn(const std::shared_ptr<Slide>& slide) const {
    std::vector<std::shared_ptr<Layer>> shown;
    if (!slide)
        return shown;
    // The base layer is chosen for this player's ID.
    if (auto base = slide->baseLayerForPlayer(playerID_))
        shown.push_back(std::move(base));
    for (const auto& [identifier, layer] : composition_->overlayLayers()) {
        const auto& shownOn = layer->state().visibleOn;
        // An overlay without a visibility map is shown on no slide.
        if (!shownOn)
            continue;
        auto entry = shownOn->find(slide->identifier());
        // A present but false entry hides the overlay on that slide.
        if (entry != shownOn->end() && entry->second)
            shown.push_back(layer);
    }
    return shown;
}

bool PlaybackManager::awaitsMedia(const std::shared_ptr<Slide>& slide) const {
    // A null slide has no layers, so it never waits.
    const auto shown = layersShownOn(slide);
    return std::any_of(shown.begin(), shown.end(),
                       [](const auto& layer) { return LayerMedia::awaitsMedia(*layer); });
}

bool PlaybackManager::reportsLoading() const {
    // The hold alone counts as loading even when every shown layer has its media.
    if (isLoading_)
        return true;
    const auto shown = layersShownOn(currentSlide());
    return std::any_of(shown.begin(), shown.end(), [](const auto& layer) {
        // Also counts media still on its way, which does not hold the tree.
        return LayerMedia::awaitsMedia(*layer) || LayerMedia::stillOnItsWay(*layer);
    });
}

void PlaybackManager::onceOnNextTurn(bool PlaybackManager::*pending, void (*work)(PlaybackManager&)) {
    // The flag is set and its old value read at once. For example, three availability changes in
    // one turn post one task.
    if (std::exchange(this->*pending, true))
        return;
    mainQueue().post([weak = weak_from_this(), pending, work] {
        auto self = weak.lock();
        if (!self)
            return;
        // Cleared first: what the work itself asks for comes on the turn after.
        (*self).*pending = false;
        // Runs with the flag already cleared, so a request made during the work posts a fresh
        // task.
        work(*self);
    });
}

void PlaybackManager::reportOnNextTurn() {
    // Coalesces failure changes and still arrivals into one call to the server per turn.
    onceOnNextTurn(&PlaybackManager::reportPending_, [](PlaybackManager& self) {
        if (self.playbackStateDidChange)
            self.playbackStateDidChange();
    });
}

void PlaybackManager::stateMediaNeeds(const std::shared_ptr<Slide>& target) const {
    if (!composition_->mediaContainer())
        return;
    // Built from both the target and the slide on screen, so leaving a slide keeps its media
    // needed until the new one shows.
    MediaNeedOrder order = MediaNeedOrder::of(*composition_, target, currentSlide(), playerID_);
    composition_->mediaContainer()->setNeededMedia(this, order.media, order.nearCount);
    // A clip refused room, for one, is no failure once its slide is far.
    composition_->forEachLayer([](Layer& layer) {
        // Only layers that carry an error are resolved again here; requestMedia resolves every
        // layer.
        if (layer.loadError())
            layer.mediaURL();
    });
    // Asked soonest first, so that their downloads start in that order; a clip that found no room
    // while its slide was far is fetched again now.
    for (const auto& slide : order.nearSlides)
        awaitsMedia(slide);
}

void PlaybackManager::requestMedia() const {
    // Needs are stated before any layer resolves, so the resolving below follows the new order.
    stateMediaNeeds(targetSlide());
    for (const auto& [identifier, layer] : composition_->overlayLayers())
        layer->mediaURL();
    for (const auto& each : composition_->slides())
        for (const auto& [identifier, layer] : each->baseLayers())
            layer->mediaURL();
}

void PlaybackManager::slideDidChange() {
    stateMediaNeeds(targetSlide());
    // A neighbour that failed while made ready tells no stall again once it is shown.
    if (FrameSourceSlideQueue* queue = slideQueue()) {
        const auto* video = dynamic_cast<const FrameSourceAVQueue*>(queue->base().get());
        // A preloaded neighbour that failed stays silent while hidden; once it is current its
        // failure reaches the stall path, and is never given up here.
        if (video && video->player().status() == av::QueuePlayer::Status::failed && video->currentItem())
            stallOnNextTurn(video->currentItem()->location, false);
    }
    // Nothing more when already held or when the new slide has all its media.
    if (isLoading_ || !awaitsMedia(currentSlide()))
        return;
    // The hold starts here without a refresh: updatePlayingState drops the rate, and a later
    // availability change ends it.
    isLoading_ = true;
    updatePlayingState();
    NotificationCenter::defaultCenter().post(loadingStateDidChangeNotification, this);
}

void PlaybackManager::mediaAvailabilityDidChange() {
    onceOnNextTurn(&PlaybackManager::mediaRefreshPending_, [](PlaybackManager& self) {
        // Called with false, so a slide already on screen is not newly held by a retry.
        self.refreshLoadingState(false);
        // The report carries the load failures: controllers hear of them now.
        if (self.playbackStateDidChange)
            self.playbackStateDidChange();
    });
}

void PlaybackManager::fileDidArrive(const std::filesystem::path& file) {
    // A path location, the kind that stall reloads may give up on.
    const MediaResolver::Location location(file);
    // A new file ends the recorded playback failure, so reports drop it before the reload.
    playbackFailures_.erase(location);
    // Every layer of the composition is told, shown or not.
    composition_->forEachLayer([&](Layer& layer) { layer.fileDidArrive(location); });
    if (!tree_)
        return;
    if (FrameSourceSlideQueue* queue = slideQueue())
        queue->fileDidArrive(location);
    // Several layers' completions tell of one arrival: each layer that failed on it is reloaded
    // once, on the next turn, and alone.
    mainQueue().post([weak = weak_from_this(), tree = std::weak_ptr(tree_), location] {
        auto self = weak.lock();
        if (!self || self->tree_ != tree.lock())
            return;
        const std::size_t reloaded = self->reloadShownLayers([&](const FrameSourceLayer& shown) {
            // Only layers whose shown base failed on exactly this location are reloaded.
            return shown.layer() && LayerMedia::failedOn(*shown.base(), *shown.layer(), location);
        });
        if (reloaded > 0)
            reportReset("Media arrived anew");
    });
}

void PlaybackManager::reloadComposition() {
    // The slide the player is heading for: a cue still waiting for its media, else the current one.
    // The waiting cue names a slide of the tree being replaced, so it is taken over by identifier.
    std::optional<std::string> slideID;
    // Read before the request is cleared, since targetSlide() prefers it.
    if (auto slide = targetSlide())
        slideID = slide->identifier();
    // The new tree starts where the old one was, not on the first slide, whose media it would ask for.
    std::optional<std::string> shownID;
    if (auto slide = currentSlide())
        shownID = slide->identifier();
    // The waiting request's seek carries over; without one, no seek.
    const std::optional<double> seek = pendingGoToSlide_ ? pendingGoToSlide_->seek : std::nullopt;
    // Cleared before the rebuild, so no slide of the old composition is left pending.
    pendingGoToSlide_.reset();
    // A document's composition stays itself: the preview keeps following its edits. A player's
    // own composition is played afresh from a copy.
    auto composition = composition_->enclosingScene()
                           ? composition_
                           : Composition::make(composition_->mediaContainer(), {}, composition_->state());
    // Looked up by identifier in the composition being played; a slide it no longer lists leaves
    // start null, and the tree begins on its first slide.
    makeTree(composition, shownID ? composition->slide(*shownID) : nullptr);
    // The first pass settles the hold for the slide the new tree starts on. The second clears
    // every layer's load error and records the waiting slide, found by identifier, with the old
    // seek.
    updateLoadingState(false, nullptr, std::nullopt);
    std::shared_ptr<Slide> slide = slideID ? composition_->slide(*slideID) : nullptr;
    updateLoadingState(true, std::move(slide), seek);
    // The new tree takes up the playing state and the slide of the old one at once.
    updatePlayingState();
}

void PlaybackManager::announceCurrentSlide() {
    // The server hears before observers of the notification.
    if (playbackStateDidChange)
        playbackStateDidChange();
    NotificationCenter::defaultCenter().post(currentSlideDidChangeNotification, this);
}

// --- Stalls ---

FrameSource* PlaybackManager::treeSource(const void* source) const {
    // A null address or a missing tree finds nothing.
    if (!tree_ || !source)
        return nullptr;
    auto plays = [source](const std::shared_ptr<FrameSource>& media) {
        // Compared by identity address, the same form the notifications carry.
        return media && ObjectIdentity(media.get()).address() == source;
    };
    if (FrameSourceSlideQueue* queue = slideQueue()) {
        if (plays(queue->base()))
            return queue->base().get();
        // Preloaded neighbours are searched too, so their failures are recorded before they show;
        // isShown tells them apart.
        for (const auto& [key, preloaded] : queue->preloadedBases())
            if (plays(preloaded))
                return preloaded.get();
    }
    for (const auto& overlay : tree_->overlays())
        if (plays(overlay->base()))
            return overlay->base().get();
    return nullptr;
}

bool PlaybackManager::isShown(const FrameSource& source) const {
    // Preloaded bases are never shown, only the queue's current base and the overlays' bases.
    if (FrameSourceSlideQueue* queue = slideQueue(); queue && queue->base().get() == &source)
        return true;
    return tree_ && std::any_of(tree_->overlays().begin(), tree_->overlays().end(),
                                [&](const auto& overlay) { return overlay->base().get() == &source; });
}

bool PlaybackManager::notePlaybackFailure(const FrameSourceAVQueue& source) {
    auto asset = source.currentItem();
    // Returns true, not a repeat, when the source shows no failed media; the caller then treats
    // the stall as unknown.
    if (!asset || source.player().status() != av::QueuePlayer::Status::failed)
        return true;
    // Marked on every stall, even when the failure was recorded already.
    markLayersPlaying(asset->location, source.player().error());
    // insert_or_assign updates the reason either way; its second is false when the location was
    // already failed, and only a new failure is logged and reported.
    if (!playbackFailures_.insert_or_assign(asset->location, source.player().error()).second)
        return false;
    logTopic(LogLevel::warning, Topic::playback, "Media failed while playing:", source.player().error());
    // The report carries the load failures: controllers hear of it now.
    if (playbackStateDidChange)
        playbackStateDidChange();
    return true;
}

void PlaybackManager::markLayersPlaying(const MediaResolver::Location& location, const std::string& reason) {
    // The layers carry the reason as they do a file that cannot be read, so the lists mark them and
    // tell why (a stream that cannot be reached shows nothing else).
    composition_->forEachLayer([&](Layer& layer) {
        // Matched by the layer's resolved location, so every layer playing that media is marked.
        if (layer.mediaURL() == location)
            layer.setUndecodable(location, reason);
    });
}

std::optional<std::string> PlaybackManager::playbackFailure(Layer& layer) const {
    if (playbackFailures_.empty())
        return std::nullopt;
    auto location = layer.mediaURL();
    auto found = location ? playbackFailures_.find(*location) : playbackFailures_.end();
    return found == playbackFailures_.end() ? std::nullopt : std::optional(found->second);
}

void PlaybackManager::stallOnNextTurn(const MediaResolver::Location& media, bool givesUp) {
    // Like fileDidArrive, the task is dropped when the tree was rebuilt meanwhile.
    mainQueue().post([weak = weak_from_this(), tree = std::weak_ptr(tree_), media, givesUp] {
        auto self = weak.lock();
        if (self && self->tree_ == tree.lock())
            self->pipelineDidStall(media, givesUp);
    });
}

std::vector<FrameSourceLayer*> PlaybackManager::shownLayerSources() const {
    std::vector<FrameSourceLayer*> shown;
    // The slide queue comes first, then the overlays in tree order.
    if (FrameSourceSlideQueue* queue = slideQueue())
        shown.push_back(queue);
    if (tree_)
        for (const auto& overlay : tree_->overlays())
            shown.push_back(overlay.get());
    return shown;
}

std::size_t PlaybackManager::reloadShownLayers(const std::function<bool(const FrameSourceLayer&)>& plays) {
    // Chosen before any is reloaded: a reload may change what the others show.
    std::vector<FrameSourceLayer*> chosen;
    // Sources without a base are skipped before the predicate sees them.
    for (FrameSourceLayer* shown : shownLayerSources())
        if (shown->base() && plays(*shown))
            chosen.push_back(shown);
    for (FrameSourceLayer* shown : chosen)
        shown->reloadMedia();
    return chosen.size();
}

void PlaybackManager::mediaDidShow(const MediaResolver::Location& location) {
    // Erasing nothing means no recorded failure ended, so nothing is told or logged.
    if (playbackFailures_.erase(location) == 0)
        return;
    // Layers are told as for a new file at that location.
    composition_->forEachLayer([&](Layer& layer) { layer.fileDidArrive(location); });
    logTopic(LogLevel::info, Topic::playback, "Media plays again after failing");
    if (playbackStateDidChange)
        playbackStateDidChange();
}

void PlaybackManager::pipelineDidStall(const MediaResolver::Location& media, bool givesUp) {
    // operator[] creates an entry with pause 0 and no last reload for media never stalled.
    StallReloads& reloads = stallReloads_[media];
    // At most one reload waits per media; stalls meanwhile are dropped.
    if (reloads.timer.isPending())
        return;
    const auto now = hostClock().now();
    // Calm is measured from the last reload run. Example: with pause 2, a stall 70 s after it is
    // calm (70 > 62) and the pauses restart; one 30 s after is not.
    const bool calm = !reloads.last || std::chrono::duration<double>(now - *reloads.last).count() >
                                           reloads.pause + stallCalmSeconds;
    if (calm)
        reloads.pause = 0;
    // Every failure is tried again, the pauses growing to the longest (bounded however long the
    // settings ask, so that the timer comes); a file at hand that keeps failing is left failed and
    // reported then, until a new one arrives.
    const double longest = FailureRetries::pause(std::numeric_limits<int>::max(),
                                                 currentRemoteMediaSettings().longestRetryPause);
    // A file that keeps failing still gets reloads after 0, 1, 2, 4 seconds and so on, until the
    // pause has reached the ceiling.
    if (givesUp && reloads.pause >= longest)
        return;
    auto reload = [weak = weak_from_this(), media] {
        auto self = weak.lock();
        if (!self)
            return;
        // Looked up again through self, since the task runs later; the time feeds the calm check.
        self->stallReloads_[media].last = hostClock().now();
        const std::size_t reloaded = self->reloadShownLayers([&](const FrameSourceLayer& shown) {
            const auto* queue = dynamic_cast<const VideoQueueSource*>(shown.base().get());
            // Only shown video queue sources whose current item is at exactly this location are
            // chosen.
            return queue && queue->currentItem() && queue->currentItem()->location == media;
        });
        if (reloaded > 0)
            logTopic(LogLevel::warning, Topic::playback, "AV Queue Pipeline Stalled, reloading its layer");
    };
    if (reloads.pause == 0) {
        // The first reload of a calm spell runs at once and sets the next pause to
        // firstStallPauseSeconds.
        reloads.pause = firstStallPauseSeconds;
        reload();
        return;
    }
    reloads.timer = mainQueue().scheduleTimer(Seconds(reloads.pause), reload);
    // Doubles for the following stall, capped: 1, 2, 4… up to the longest.
    reloads.pause = std::min(reloads.pause * 2, longest);
}

// --- Slides ---

std::shared_ptr<Slide> PlaybackManager::slideAfter(const std::shared_ptr<Slide>& slide) const {
    const auto& slides = composition_->slides();
    auto found = std::find(slides.begin(), slides.end(), slide);
    // A null or unlisted slide gives none.
    if (!slide || found == slides.end())
        return nullptr;
    // Past the last it wraps to the first; a single slide follows itself.
    return std::next(found) == slides.end() ? slides.front() : *std::next(found);
}

std::shared_ptr<Slide> PlaybackManager::slideBefore(const std::shared_ptr<Slide>& slide) const {
    const auto& slides = composition_->slides();
    auto found = std::find(slides.begin(), slides.end(), slide);
    if (!slide || found == slides.end())
        return nullptr;
    // Before the first it wraps to the last.
    return found == slides.begin() ? slides.back() : *std::prev(found);
}

void PlaybackManager::goToSlide(std::optional<std::int64_t> slideNumber, std::optional<double> seek) {
    const auto& slides = composition_->slides();
    FrameSourceSlideQueue* queue = slideQueue();
    if (slides.empty()) {
        // With no slides, the queue is sent to no slide, with no seek.
        if (queue)
            queue->goToSlide(nullptr, std::nullopt);
        return;
    }
    std::shared_ptr<Slide> target;
    if (!slideNumber) {
        // Prefers the slide a waiting request names, so repeated calls without a number keep to
        // it.
        target = targetSlide() ? targetSlide() : slides.front();
    } else {
        const std::int64_t number = std::max<std::int64_t>(*slideNumber, 1);
        // Example with 3 slides: 2 gives slides[1], 0 or −4 give the first, 5 gives the first.
        target = number > std::int64_t(slides.size()) ? slides.front() : slides[std::size_t(number - 1)];
    }
    // Its media and the next slides' are asked for before it is known whether it waits for them.
    stateMediaNeeds(target);
    // While held, every request waits, even one whose media are all here.
    if (isLoading_ || awaitsMedia(target)) {
        updateLoadingState(false, std::move(target), seek);
        // What it waited for may have come meanwhile (a download that ended as it was asked for):
        // the request is then carried out now, as no later change of the loading state would.
        if (!isLoading_)
            updatePlayingState();
        return;
    }
    // Skipped only when neither slide nor seek would change; a seek on the same slide goes
    // through.
    if (target == currentSlide() && !seek)
        return;
    if (tree_)
        tree_->goToSlide(target, seek);
}

void PlaybackManager::restartOverlayLayer(const std::string& identifier, double seek) {
    if (!tree_)
        return;
    for (const auto& overlay : tree_->overlays())
        if (overlay->layer() && overlay->layer()->identifier() == identifier)
            overlay->seek(seek);
}

void PlaybackManager::frameSourceDidReachEnd(FrameSource&) {
    // The server hears of each end of media; the tree itself goes on as it decides.
    if (playbackStateDidChange)
        playbackStateDidChange();
}

// --- The canvas as an editable box ---

LayoutEditing::EditingMode PlaybackManager::editingMode() const {
    // Only the margin and skew layouts make the canvas editable, as a rectangle or by its corners.
    switch (playerInfo_.layout) {
    case CanvasLayout::marginBox:
        return EditingMode::rectangle;
    case CanvasLayout::skewBox:
        return EditingMode::corners;
    default:
        return EditingMode::none;
    }
}

std::shared_ptr<Layer> PlaybackManager::editedLayer() const {
    FrameSourceSlideQueue* queue = slideQueue();
    // The layer the slide queue shows, or none without a queue.
    return queue ? queue->layer() : nullptr;
}

} // namespace tandrel
