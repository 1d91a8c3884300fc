#pragma once
// The output of a player on a display: a full-screen scene view window on one screen, paced by
// that window's display link, that pulls the player's frame-source tree at every refresh and shows
// each new frame. The manager learns the window's size in pixels and the measured refresh rate;
// the player reports them as its display. While the track or a stall hides the picture, a black
// title screen stands in ("Loading…", "No Content", the slide's name). The diagnostic lines the switches ask
// for are laid over the picture, rebuilt at every refresh. The cursor is hidden over the picture. The
// display's settings of received states (brightness, dimming) reach the output's dimming, which
// dims the screen while the output is blank. A click on the window goes to the next slide. Main
// thread.
#include "engine/qt/SceneViewWindow.h"
#include "runtime/ManagedPlayer.h"
#include "runtime/PresentationState.h"
#include "runtime/ResumeCountdown.h"
#include "runtime/ScreenDimming.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QScreen;

namespace tandrel {

class FrameSourcePlayer;
class Slide;

class WindowOutput {
public:
    // Shows `player` (which must outlive the output) on `screen`: full-screen, or in a plain window
    // of the given size in pixels when `windowSize` is set (tests, trying things on a desktop).
    // `brightness` (none: the dimming is decided but nothing is set) sets the screen's brightness
    // and must outlive the output.
    WindowOutput(ManagedPlayer& player, QScreen* screen, std::optional<QSize> windowSize = std::nullopt,
                 BrightnessControl* brightness = nullptr);
    ~WindowOutput();
    WindowOutput(const WindowOutput&) = delete;
    WindowOutput& operator=(const WindowOutput&) = delete;

    SceneViewWindow& window() { return window_; }
    // The player's name shown with the title overlay, asked at every refresh; none hides it (while
    // remote control is off).
    std::function<std::optional<std::string>()> identification;
    // Shown over the picture while it runs.
    ResumeCountdown& resumeCountdown() { return countdown_; }
    // Expecting, playing or stalled, and the title over a hidden picture.
    const PresentationState& presentation() const { return view_; }
    const ScreenDimming& dimming() const { return dimming_; }

private:
    void refresh(DisplayLink& link);
    // Pulls the tree for the current slide; true when a new frame came.
    bool present(FrameSourcePlayer& tree, double now);
    // The tree's picture, or the title screen while the track or a stall hides it.
    Frame picture(const FrameSourcePlayer& tree);
    void reportDisplay(double refreshRate);
    // The renderer outlines the canvas and the visible overlays while the layout-boxes switch is on.
    void outlineLayers(bool show);
    // What the dimming needs to know of the track and of the program being hidden.
    void followDimming();
    // A click moves on to the next slide (after the last, the first).
    void goToNextSlide();

    ManagedPlayer& player_;
    SceneViewWindow window_;
    QSize pixelSize_;
    double refreshRate_ = -1;
    std::uint64_t refreshes_ = 0; // bit i: the refresh i ago brought a new frame
    PresentationState view_;
    ResumeCountdown countdown_;
    ScreenDimming dimming_;
    std::optional<std::string> panelText_;
    std::optional<ImageRecipe> panel_;
    double panelChanged_ = 0; // when the panel's text last changed
    CountdownSymbolLook panelLook_;
    std::shared_ptr<Slide> lastSlide_;
    bool pictureCleared_ = false; // black until the new slide's first picture
    std::optional<ImageRecipe> titleScreen_;
    std::string titleScreenTitle_;
    std::string titleScreenIdentification_;
    QSize titleScreenSize_;
};

} // namespace tandrel
