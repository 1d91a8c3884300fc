#pragma once
// The output of a player on a display: a full-screen scene view window on one screen, paced by
// that window's display link, that pulls the player's frame-source tree at every refresh and shows
// each new frame. The manager learns the window's size in pixels and the measured refresh rate;
// the player reports them as its display. The diagnostic lines the switches ask for are laid over
// the picture, rebuilt at every refresh. The cursor is hidden over the picture. Main thread.
#include "engine/qt/SceneViewWindow.h"
#include "runtime/ManagedPlayer.h"

#include <cstdint>

class QScreen;

namespace tandrel {

class WindowOutput {
public:
    // Shows `player` (which must outlive the output) on `screen`: full-screen, or in a plain window
    // of the given size in pixels when `windowSize` is set (tests, trying things on a desktop).
    WindowOutput(ManagedPlayer& player, QScreen* screen, std::optional<QSize> windowSize = std::nullopt);
    ~WindowOutput();
    WindowOutput(const WindowOutput&) = delete;
    WindowOutput& operator=(const WindowOutput&) = delete;

    SceneViewWindow& window() { return window_; }

private:
    void refresh(DisplayLink& link);
    void reportDisplay(double refreshRate);
    // The renderer outlines the canvas and the visible overlays while the layout-boxes switch is on.
    void outlineLayers(bool show);

    ManagedPlayer& player_;
    SceneViewWindow window_;
    QSize pixelSize_;
    double refreshRate_ = -1;
    std::uint64_t refreshes_ = 0; // bit i: the refresh i ago brought a new frame
    bool labelShown_ = false;
};

} // namespace tandrel
