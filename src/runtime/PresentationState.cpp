/*
 * Follows the view's playback state and title. loading, noSlide and slideChanged set them;
 * newFrame marks playing. stalls compares the refresh time with a deadline that slideChanged,
 * newFrame and frozen refreshes push forward.
 */
#include "runtime/PresentationState.h"

#include "model/Layer.h"
#include "model/Slide.h"

namespace tandrel {

std::string_view playbackStateName(ViewPlaybackState state) {
    switch (state) {
    case ViewPlaybackState::expecting:
        return "expecting";
    case ViewPlaybackState::playing:
        return "playing";
    case ViewPlaybackState::stalled:
        // Falls through to the final return, so any value outside the enumeration is also named
        // "stalled".
        break;
    }
    return "stalled";
}

bool PresentationState::pictureHidden(SpecialTrack track) const {
    // Only the playback track can show the picture: expecting or playing keeps it, stalled hides
    // it.
    return track != SpecialTrack::playback || state_ == ViewPlaybackState::stalled;
}

bool PresentationState::overlayShown(SpecialTrack track) const {
    return track == SpecialTrack::id ||
           (track == SpecialTrack::playback && state_ == ViewPlaybackState::stalled);
}

void PresentationState::loading() {
    state_ = ViewPlaybackState::stalled;
    title_ = "Loading\u2026";
}

void PresentationState::noSlide(SpecialTrack track) {
    state_ = ViewPlaybackState::stalled;
    title_ = track == SpecialTrack::playback ? "No Content" : "";
}

void PresentationState::slideChanged(std::string name, double now, std::optional<double> stallingDelay) {
    state_ = ViewPlaybackState::expecting;
    title_ = std::move(name);
    restartStallingDate(now, stallingDelay);
}

void PresentationState::newFrame(double now, std::optional<double> stallingDelay) {
    state_ = ViewPlaybackState::playing;
    restartStallingDate(now, stallingDelay);
}

bool PresentationState::stalls(double now, bool frozen, std::optional<double> stallingDelay) {
    // With newFrame at 10 s and a delay of 2 s, stalls(12, false) is true. The deadline stays in
    // place, so later calls keep returning true until a new frame or slide restarts it.
    if (stallingDate_ && now >= *stallingDate_ && !frozen) {
        state_ = ViewPlaybackState::stalled;
        return true;
    }
    if (frozen)
        restartStallingDate(now, stallingDelay);
    return false;
}

void PresentationState::restartStallingDate(double now, std::optional<double> stallingDelay) {
    // Without a delay, no deadline is set and the view never stalls.
    stallingDate_.reset();
    if (stallingDelay)
        stallingDate_ = now + *stallingDelay;
}

bool slideChangeClearsPicture(const Slide* previous, const Slide& next,
                              const std::optional<std::string>& playerID) {
    auto isNetworkVideo = [&playerID](const Slide& slide) {
        const auto base = slide.baseLayerForPlayer(playerID);
        return base && base->kind() == LayerKind::videoNDI;
    };
    // A null `previous` (the first slide) never clears.
    return previous && isNetworkVideo(*previous) && !isNetworkVideo(next);
}

} // namespace tandrel
