#pragma once
// What the player's view makes of the frames that reach it: whether playback is expecting its
// first picture of a slide, playing or stalled, the title shown over a hidden picture ("Loading…",
// "No Content", the slide's name), and whether the picture is hidden for the current track. Times
// are host-clock seconds of the refreshes. Main thread.
#include "model/records/ModelEnumerations.h"

#include <optional>
#include <string>
#include <string_view>

namespace tandrel {

class Slide;

enum class ViewPlaybackState { expecting, playing, stalled };

// "expecting", "playing" or "stalled".
std::string_view playbackStateName(ViewPlaybackState state);

class PresentationState {
public:
    ViewPlaybackState state() const { return state_; }
    const std::string& title() const { return title_; }
    // The identification and blank tracks hide the picture, and so does a stall on the playback
    // track; a slide still expecting its first picture keeps what was shown.
    bool pictureHidden(SpecialTrack track) const;
    // The title overlay over a hidden picture: on the identification track and while stalled on the
    // playback track; the blank track shows nothing at all.
    bool overlayShown(SpecialTrack track) const;

    // The manager is loading: stalled under "Loading…".
    void loading();
    // No current slide: stalled, "No Content" on the playback track and no title on the others.
    void noSlide(SpecialTrack track);
    // Another slide (also the first): expecting its first picture under its name. `stallingDelay`:
    // how long the slide's media may go without a new picture, none when it cannot stall.
    void slideChanged(std::string name, double now, std::optional<double> stallingDelay);
    // A new picture was handed to the renderer.
    void newFrame(double now, std::optional<double> stallingDelay);
    // True when the picture is late past the stalling delay (the view clears its picture); a
    // frozen manager never stalls, its delay starts again.
    bool stalls(double now, bool frozen, std::optional<double> stallingDelay);

private:
    void restartStallingDate(double now, std::optional<double> stallingDelay);

    ViewPlaybackState state_ = ViewPlaybackState::playing;
    std::string title_;
    std::optional<double> stallingDate_;
};

// Whether the picture goes at once when the view moves from `previous` (none: the first slide) to
// `next`: leaving a slide whose base layer for `playerID` is a network video (NDI) for one whose
// base is not blanks it, because the network picture would otherwise linger. NDI to NDI, and
// every other change, keeps the last picture until the new slide's first one.
bool slideChangeClearsPicture(const Slide* previous, const Slide& next,
                              const std::optional<std::string>& playerID);

} // namespace tandrel
