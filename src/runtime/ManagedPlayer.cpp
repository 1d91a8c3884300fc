#include "runtime/ManagedPlayer.h"

#include "engine/playback/FrameSourceSlideQueue.h"
#include "media/MediaContainer.h"
#include "media/MediaContainerResolver.h"
#include "media/StagingAreaCleaner.h"
#include "model/Composition.h"
#include "model/Layer.h"
#include "model/Slide.h"
#include "model/records/ModelEnumerations.h"
#include "runtime/PlayerIdentity.h"

#include <algorithm>
#include <utility>

namespace tandrel {

namespace {

std::optional<SpecialTrack> trackOf(const std::string& text) {
    if (text == "/id")
        return SpecialTrack::id;
    if (text == "/blank")
        return SpecialTrack::blank;
    if (text.empty())
        return SpecialTrack::playback;
    return std::nullopt;
}

// The shown record of `identifier`, if any, under the received change of it.
template <class Record>
void keepShownRecord(const std::optional<IdentifierMap<Record>>& shown,
                     std::optional<IdentifierMap<Record>>& received, const std::string& identifier) {
    if (!shown)
        return;
    auto found = shown->find(identifier);
    if (found == shown->end())
        return;
    if (!received)
        received.emplace();
    Record merged = found->second;
    if (auto change = received->find(identifier); change != received->end())
        coalesce(merged, change->second);
    (*received)[identifier] = std::move(merged);
}

template <class Record, class Identifiers>
void keepShownRecords(const std::optional<IdentifierMap<Record>>& shown,
                      std::optional<IdentifierMap<Record>>& received, const Identifiers& identifiers) {
    for (const std::string& identifier : identifiers)
        keepShownRecord(shown, received, identifier);
}

// The slide numbered from 1 (below 1 the first, past the last the first); without a number
// `headedFor` when the composition lists it, else the first. None without slides.
std::shared_ptr<Slide> numberedSlide(const Composition& composition, std::optional<std::int64_t> number,
                                     const std::shared_ptr<Slide>& headedFor) {
    const auto& slides = composition.slides();
    if (slides.empty())
        return nullptr;
    if (!number)
        return headedFor && composition.indexOfSlide(*headedFor) ? headedFor : slides.front();
    auto index = std::max<std::int64_t>(*number, 1) - 1;
    return index < std::int64_t(slides.size()) ? slides[std::size_t(index)] : slides.front();
}

// What reading `content` into the shown composition would make of it: the content over the shown
// records it keeps naming (the others would be dropped, so they are not copied).
CompositionState contentOver(const Composition& shown, CompositionState content) {
    const CompositionState& before = shown.state();
    CompositionState record = std::move(content);
    if (!record.overlays)
        record.overlays = before.overlays;
    if (!record.mediaBase)
        record.mediaBase = before.mediaBase;
    if (record.overlays)
        keepShownRecords(before.overlay, record.overlay, *record.overlays);
    if (record.items) {
        for (const ItemID& item : *record.items) {
            if (item.slide)
                keepShownRecord(before.slide, record.slide, *item.slide);
            else if (item.cue)
                keepShownRecord(before.cueMark, record.cueMark, *item.cue);
        }
    }
    return record;
}

// Neither a slide nor an overlay of a show: what a player shows before its first content.
bool showsNothing(const Composition& composition) {
    return composition.slides().empty() && composition.overlayLayers().empty();
}

template <class T, class U> void take(const std::optional<T>& field, U& target) {
    if (field)
        target = *field;
}

} // namespace

ManagedPlayer::ManagedPlayer(std::shared_ptr<PlaybackManager> manager, std::string computerName)
    : cleanStagingArea([](bool includingPersistentCache) {
          if (auto* cleaner = StagingAreaCleaner::shared())
              cleaner->clean(includingPersistentCache);
          else
              MediaContainer::cleanStagingArea(true, includingPersistentCache);
      }),
      manager_(std::move(manager)), computerName_(std::move(computerName)) {}

std::optional<std::int64_t> ManagedPlayer::currentSlideIndex() const {
    auto slide = manager_->currentSlide();
    if (!slide || !manager_->composition())
        return std::nullopt;
    auto index = manager_->composition()->indexOfSlide(*slide);
    return index ? std::optional<std::int64_t>(*index) : std::nullopt;
}

std::shared_ptr<Slide> ManagedPlayer::findSlide(std::optional<std::int64_t> number) const {
    // New content may have dropped the slide a waiting request named.
    const auto& composition = manager_->composition();
    return composition ? numberedSlide(*composition, number, manager_->targetSlide()) : nullptr;
}

GScreenInfo ManagedPlayer::playbackReport() const {
    GScreenInfo info;
    info.name = playerName(tag(), computerName_);
    info.gamma = manager_->playerInfo().curve;
    info.mute = manager_->mute();
    info.trackID = std::string(rawValue(manager_->currentTrack()));
    info.slideNumber = currentSlideIndex();
    info.playing = !manager_->isFrozen() && !manager_->isPaused();
    // A show still being built is being loaded, whatever the one it replaces is doing.
    info.isLoading = manager_->reportsLoading() || isBuildingComposition();
    if (display_) {
        info.refreshRate = display_->measuredRefreshRate;
        info.size = display_->pixelSize.value_or(std::vector<std::int64_t>{});
        info.renderStack = display_->renderStack;
    }
    std::vector<std::string> failures;
    if (const auto& composition = manager_->composition()) {
        const auto failed = [this](Layer& layer) {
            return layer.loadError() || manager_->playbackFailure(layer);
        };
        for (const auto& [identifier, layer] : composition->overlayLayers())
            if (failed(*layer))
                failures.push_back(layer->name());
        for (const auto& slide : composition->slides())
            for (const auto& [identifier, layer] : slide->baseLayers())
                if (failed(*layer))
                    failures.push_back(layer->name());
    }
    info.loadFailures = failures;
    return info;
}

void ManagedPlayer::applyRemoteState(GScreenState state) {
    if (state.gamma) {
        auto info = manager_->playerInfo();
        info.curve = *state.gamma;
        manager_->setPlayerInfo(info);
    }
    if (state.mute)
        manager_->setMute(*state.mute);
    if (state.screenID)
        manager_->setPlayerID(*state.screenID);
    if (state.trackID)
        if (auto track = trackOf(*state.trackID))
            manager_->setCurrentTrack(*track);
    applyPosition(state);
    if (state.layers)
        for (const auto& [identifier, layer] : *state.layers)
            if (layer.seek)
                manager_->restartOverlayLayer(identifier, *layer.seek);
    if (state.playing && *state.playing == manager_->isFrozen()) {
        manager_->setFrozen(!*state.playing);
        manager_->updatePlayingState();
    }
    applyScreenSettings(state);
    // The display's own settings (refresh rate, brightness, dimming) need an output window; a
    // headless player has none and drops them.
    if (displaySettings)
        displaySettings(state);
    if (state.run) {
        for (const auto& command : *state.run) {
            if (command == "/continueLoading")
                cleanStagingArea(false);
            else if (command == "/clearCacheAndReload")
                cleanStagingArea(true);
        }
    }
}

void ManagedPlayer::applyPosition(GScreenState& state) {
    // A show's content is large: it is moved, never copied, into the composition.
    std::optional<CompositionState> content = std::exchange(state.compstate, std::nullopt);
    if (!content && state.composition)
        content = state.composition->makeContents();
    if (!content) {
        if (manager_->isLoading() && (state.trackID || state.slideNumber))
            goToTarget(state.slideNumber, state.seek);
        else
            manager_->goToSlide(state.slideNumber, state.seek);
        if (build_ && (state.trackID || state.slideNumber || state.seek))
            positionAfterBuild_ =
                GScreenState{.trackID = state.trackID, .slideNumber = state.slideNumber, .seek = state.seek};
        return;
    }
    // The latest content wins over one still being built.
    build_.reset();
    positionAfterBuild_.reset();
    if (auto composition = manager_->composition()) {
        if (buildsAside(*composition, *content)) {
            buildAside(*composition, std::move(*content), state);
            return;
        }
        if (showsNothing(*composition)) {
            // The player just started, or resumes its show after a restart: the show is made anew
            // and its tree starts on the target, so that its first slide is neither shown,
            // announced nor fetched on the way there.
            auto fresh = Composition::make(composition->mediaContainer(), {},
                                           contentOver(*composition, std::move(*content)));
            manager_->setComposition(fresh, numberedSlide(*fresh, state.slideNumber, nullptr));
        } else {
            composition->readState(std::move(content));
            // A tree made while the composition had no slides has no slide queue to take them.
            if (!manager_->slideQueue())
                manager_->setComposition(composition);
        }
    }
    goToTarget(state.slideNumber, state.seek);
}

void ManagedPlayer::goToTarget(std::optional<std::int64_t> slideNumber, std::optional<double> seek) {
    manager_->updateLoadingState(false, findSlide(slideNumber), seek);
    // The target waits for the next playing-state update; outside loading that is now.
    if (!manager_->isLoading())
        manager_->updatePlayingState();
}

bool ManagedPlayer::buildsAside(const Composition& shown, const CompositionState& content) const {
    if (!content.items)
        return false;
    // Built aside, every object is new: what plays now would restart.
    if (auto slide = manager_->currentSlide();
        slide && content.items->contains(ItemID{.slide = slide->identifier()}))
        return false;
    const auto& overlays = content.overlays ? content.overlays : shown.state().overlays;
    if (overlays && std::any_of(overlays->begin(), overlays->end(), [&](const std::string& identifier) {
            return shown.overlayLayers().contains(identifier);
        }))
        return false;
    const auto newItems =
        std::count_if(content.items->begin(), content.items->end(),
                      [&](const ItemID& item) { return item.key() && !shown.items().contains(*item.key()); });
    return std::size_t(newItems) > itemsPerTurn;
}

void ManagedPlayer::buildAside(const Composition& shown, CompositionState content,
                               const GScreenState& state) {
    build_ = CompositionBuild::start(
        shown.mediaContainer(), contentOver(shown, std::move(content)), itemsPerTurn,
        [this, slideNumber = state.slideNumber, seek = state.seek](std::shared_ptr<Composition> built) {
            takeBuiltComposition(std::move(built), slideNumber, seek);
        });
}

void ManagedPlayer::takeBuiltComposition(std::shared_ptr<Composition> built,
                                         std::optional<std::int64_t> slideNumber,
                                         std::optional<double> seek) {
    build_.reset();
    // Nothing of the new show is on screen yet: its tree starts on the target.
    const auto start = numberedSlide(*built, slideNumber, nullptr);
    manager_->setComposition(std::move(built), start);
    goToTarget(slideNumber, seek);
    if (auto later = std::exchange(positionAfterBuild_, std::nullopt))
        applyPosition(*later);
    if (manager_->playbackStateDidChange)
        manager_->playbackStateDidChange();
}

void ManagedPlayer::applyScreenSettings(const GScreenState& state) {
    auto info = manager_->playerInfo();
    if (state.layout)
        info.layout = *state.layout;
    else if (state.composition)
        info.layout = CanvasLayout::marginBox;
    take(state.margins, info.margins);
    take(state.skew, info.plane);
    take(state.slice, info.slice);
    take(state.grid, info.sliceGrid);
    if (state.gridPos)
        info.sliceGridPos = *state.gridPos;
    if (state.orient)
        info.orientation = std::uint32_t(intValue(applyingOrientationOptions(*state.orient)));
    take(state.fillMode, info.fillMode);
    take(state.temp, info.temperatureShift);
    take(state.tint, info.tintShift);
    take(state.saturation, info.saturation);
    take(state.brightness, info.brightness);
    take(state.contrast, info.contrast);
    take(state.vibrance, info.vibrance);
    take(state.videoDelay, info.videoDelay);
    take(state.blurRadius, info.blurRadius);
    if (state.blurType)
        info.blurType = *state.blurType == BlurType_v1::lens ? BlurType::lens : BlurType::fog;
    take(state.blurBorder, info.blurBorder);
    if (!(info == manager_->playerInfo()))
        manager_->setPlayerInfo(info);
}

std::shared_ptr<Composition> ManagedPlayer::makeEmptyComposition() {
    return Composition::make(std::make_shared<MediaContainerResolver>(MediaContainer::shared()));
}

void ManagedPlayer::resetPlayback() {
    build_.reset();
    positionAfterBuild_.reset();
    manager_->setComposition(makeEmptyComposition());
    manager_->updateLoadingState(false, nullptr, std::nullopt);
    manager_->reloadComposition();
}

} // namespace tandrel
