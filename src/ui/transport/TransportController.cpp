/*
 * Derives the bar's TransportState from the selected layers, the player adaptor and the media
 * adaptor. It also turns bar actions into player seeks, layer setting writes and media frame
 * steps. Settings are written one layer at a time through setLayerValue, and direction changes
 * also reach the first selected slide's other base layers. scrubbing_ and scrubInterruptedPlaying_
 * pair each beginScrubbing with its endScrubbing, and self_ lets a late frame-step completion find
 * out whether the controller still exists.
 */
#include "ui/transport/TransportController.h"

#include "model/Layer.h"
#include "model/Slide.h"
#include "model/foundation/UserDefaults.h"
#include "model/foundation/coding/Coding.h"
#include "ui/editing/LayerSettingSetters.h"

#include <algorithm>
#include <cmath>

namespace tandrel {
namespace {

// A missing, infinite or NaN time reads as 0.
double finiteOrZero(std::optional<double> seconds) {
    return seconds && std::isfinite(*seconds) ? *seconds : 0;
}

// No layer counts as not playing backward.
bool playsBackward(const Layer* layer) {
    return layer && layer->play() == LayerPlaybackDirection::backward;
}

template <class T>
void setOnEveryLayer(const std::vector<std::shared_ptr<Layer>>& layers, const LayerProperty<T>& property,
                     const T& value) {
    for (const auto& layer : layers)
        setLayerValue(*layer, property, value, {});
}

// Maps a pop-up tag onto an enum whose values run from 0 to `last`; a tag outside that range, such
// as -1 or last+1, gives Enum(0).
template <class Enum> Enum tagged(int tag, Enum last) {
    return tag >= 0 && tag <= int(last) ? Enum(tag) : Enum(0);
}

} // namespace

TransportController::TransportController(UserDefaults& defaults) : defaults_(defaults) {}

std::optional<MediaTiming> TransportController::timing(const Layer& layer) const {
    return media_ ? media_->timing(layer) : std::nullopt;
}

TransportState TransportController::state() const {
    TransportState state;
    // -1 while nothing is selected or two layers differ.
    int common = -1;
    // E.g. with forward, forward, paused, common becomes forward, stays forward, then -1, so no
    // direction button is checked; an empty selection also leaves -1.
    for (std::size_t index = 0; index < layers_.size(); ++index) {
        const int direction = int(layers_[index]->play());
        if (index == 0)
            common = direction;
        else if (common != direction)
            common = -1;
    }
    state.playOn = common == int(LayerPlaybackDirection::forward);
    state.pauseOn = common == int(LayerPlaybackDirection::paused);
    state.playBackwardOn = common == int(LayerPlaybackDirection::backward);
    // With no player, the player does not count as holding.
    state.playerHolds = player_ && !player_->isPlaying();

    const Layer* first = firstLayer();
    // A backward-playing layer rewinds to its media's end, so the rewind symbols point to the end
    // instead.
    const bool backward = playsBackward(first);
    state.rewindSymbol = backward ? "forward.end.fill" : "backward.end.fill";
    state.atEndRewindSymbol = backward ? "forward.end" : "backward.end";
    state.atEndKeepRunningSymbol = backward ? "arrowtriangle.backward" : "arrowtriangle.forward";

    if (first) {
        const auto media = timing(*first);
        // A source needs a finite duration and a known current time; otherwise hasSource stays
        // false and the bar fades its playback controls.
        if (media && media->duration && std::isfinite(*media->duration) && media->currentTime) {
            state.hasSource = true;
            const float duration = float(*media->duration);
            state.scrubberMaximum = duration;
            state.visibleMinimum = -float(first->inTimeTrim());
            state.visibleMaximum = duration - float(first->outTimeTrim());
            state.scrubberValue = float(*media->currentTime);
            state.currentTime = *media->currentTime;
            // With remaining time on, the total is negative: at 12 s of 30 s it shows -18 s.
            state.totalTime =
                showsRemainingTime() ? *media->currentTime - *media->duration : *media->duration;
        }
        const LayerKind kind = first->kind();
        // Only the video kinds offer a volume.
        state.volumeEnabled =
            kind == LayerKind::videoFile || kind == LayerKind::videoStream || kind == LayerKind::videoNDI;
        state.layerName = first->name();
        state.speed = first->rate();
        state.volume = first->volume();
        state.atEndTag = int(first->end());
        state.whenHiddenTag = int(first->hide());
        const bool inSlide = first->slide() != nullptr;
        state.goNextSlideShown = inSlide;
        state.whenHiddenShown = !inSlide;
        state.inPointSet = first->inTimeTrim() != 0;
        state.outPointSet = first->outTimeTrim() != 0;
    }
    if (player_)
        state.playerName = player_->name();
    return state;
}

void TransportController::seekLayer(const Layer& layer, double seconds) {
    if (!player_)
        return;
    // A slide layer seeks the whole slide and an overlay seeks only itself, by identifier; without
    // a player, nothing is sought.
    if (layer.slide())
        player_->seekSlide(seconds);
    else
        player_->seekLayer(layer.identifier(), seconds);
}

void TransportController::seekLayers(double seconds) {
    for (const auto& layer : layers_)
        seekLayer(*layer, seconds);
}

void TransportController::rewind() {
    double target = 0;
    // Only backward playback rewinds to the media's end; an unknown or infinite duration falls
    // back to 0.
    if (const Layer* first = firstLayer(); playsBackward(first))
        if (auto media = timing(*first))
            target = finiteOrZero(media->duration);
    seekLayers(target);
}

std::vector<std::shared_ptr<Layer>> TransportController::transportTargetLayers() const {
    std::vector<std::shared_ptr<Layer>> targets;
    auto add = [&](const std::shared_ptr<Layer>& layer) {
        // Duplicates are dropped by pointer, so a base layer that is also selected appears once,
        // in its selected position.
        if (std::find(targets.begin(), targets.end(), layer) == targets.end())
            targets.push_back(layer);
    };
    for (const auto& layer : layers_)
        add(layer);
    // Only the first slide layer's slide adds its base layers. E.g. with A (a base layer of slide
    // S) and B selected, and A and C as S's base layers, the targets are A, B, C.
    for (const auto& layer : layers_)
        if (auto slide = layer->slide()) {
            for (const auto& [identifier, base] : slide->baseLayers())
                add(base);
            break;
        }
    return targets;
}

void TransportController::setPlayDirection(LayerPlaybackDirection direction) {
    setOnEveryLayer(transportTargetLayers(), layerProperties::play, direction);
}

void TransportController::seek(double seconds) {
    // A non-finite time is dropped.
    if (std::isfinite(seconds))
        seekLayers(seconds);
}

void TransportController::beginScrubbing() {
    scrubbing_ = true;
    // A running player is held. Without one, a preview that reports it is not frozen is held too.
    // An unknown frozen state counts as not running, so nothing is held or later resumed.
    if (player_ && player_->isPlaying()) {
        scrubInterruptedPlaying_ = true;
    } else {
        const auto frozen = media_ ? media_->isFrozen() : std::nullopt;
        scrubInterruptedPlaying_ = frozen && !*frozen;
        if (!scrubInterruptedPlaying_)
            return;
    }
    holdPlayback(true);
}

void TransportController::endScrubbing() {
    // Resumes only what beginScrubbing held, so a playback that was paused stays paused after the
    // scrub.
    scrubbing_ = false;
    if (scrubInterruptedPlaying_)
        holdPlayback(false);
}

void TransportController::holdPlayback(bool hold) {
    if (player_)
        player_->setPlaying(!hold);
    if (media_)
        media_->setFrozen(hold);
}

void TransportController::stepFrame(long count) {
    const Layer* first = firstLayer();
    // Needs a first layer and media that knows that layer's timing; otherwise nothing happens.
    if (!first || !media_ || !media_->timing(*first))
        return;
    // The completion keeps only a weak reference to self_, which dies with the controller, so a
    // late completion cannot lock it and returns. A non-finite reached time is dropped too.
    media_->step(*first, count, [self = std::weak_ptr<TransportController*>(self_)](double seconds) {
        auto alive = self.lock();
        if (!alive || !std::isfinite(seconds))
            return;
        TransportController& controller = **alive;
        controller.seekLayers(seconds);
        if (controller.timeDidChange)
            controller.timeDidChange();
    });
}

bool TransportController::showsRemainingTime() const {
    return defaults_.boolForKey(std::string(showRemainingTimeKey));
}

void TransportController::toggleRemainingTime() {
    // Writes the opposite of the stored flag; defaults observers such as the bar's then redraw the
    // times.
    defaults_.set(std::string(showRemainingTimeKey), Json(!showsRemainingTime()));
}

void TransportController::applyAtEnd(int tag) {
    setOnEveryLayer(layers_, layerProperties::end, tagged(tag, LayerEnding::goNextSlide));
}

void TransportController::applyWhenHidden(int tag) {
    setOnEveryLayer(layers_, layerProperties::hide, tagged(tag, LayerHiding::keepRunning));
}

void TransportController::applySpeed(double speed) {
    // E.g. 3.0 is stored as 2.0 and 0.2 as 0.5.
    if (std::isfinite(speed))
        setOnEveryLayer(layers_, layerProperties::rate, float(std::clamp(speed, minimumSpeed, maximumSpeed)));
}

void TransportController::applyVolume(double volume) {
    if (std::isfinite(volume))
        setOnEveryLayer(layers_, layerProperties::volume, float(std::clamp(volume, 0.0, 1.0)));
}

void TransportController::toggleInPoint() {
    Layer* first = firstLayer();
    if (!first)
        return;
    const auto media = timing(*first);
    // Without timing, the current time counts as 0.
    const double current = media ? finiteOrZero(media->currentTime) : 0;
    const double old = first->inTimeTrim();
    // Cleared, the same picture lies `old` further into the whole media; set, it starts the media.
    const double position = old != 0 ? old + current : 0;
    // E.g. with no in point at 4 s, the trim becomes 4 and the seek goes to 0, the new start. With
    // an in point of 5 at 3 s, the trim is cleared and the seek goes to 8, the same picture.
    setLayerValue(*first, layerProperties::inTimeTrim, old != 0 ? 0.0 : current, {});
    // Without a player, seekLayer below does nothing, so a slide layer moves the preview's current
    // slide directly.
    if (first->slide() && !player_ && media_)
        media_->seekCurrentSlide(position);
    seekLayer(*first, position);
}

void TransportController::toggleOutPoint() {
    Layer* first = firstLayer();
    if (!first)
        return;
    const auto media = timing(*first);
    const double current = media ? finiteOrZero(media->currentTime) : 0;
    const double duration = media ? finiteOrZero(media->duration) : 0;
    // A set out point is cleared. Otherwise the trim is a non-positive offset from the end: 20 s
    // of 30 s gives -10. At the very end it is 0, which reads as no out point.
    const double trim = first->outTimeTrim() != 0 ? 0.0 : std::min(current - duration, 0.0);
    setLayerValue(*first, layerProperties::outTimeTrim, trim, {});
    if (first->slide() && !player_ && media_)
        media_->seekCurrentSlide(current);
    // Seeking to the unchanged current time keeps the picture where it was.
    seekLayer(*first, current);
}

void TransportController::changeInOut(int segment) {
    if (segment == 0)
        toggleInPoint();
    else if (segment == 1)
        toggleOutPoint();
}

} // namespace tandrel
