#pragma once
// Renders a player's output of a composition at chosen fake-clock times to RGBA pictures through
// the headless GL executor, so that tests can check whole pictures: a corner pixel, a layer's
// colour, a blend. Ticks the display at the canvas's refresh rate as a player's view would: the
// clock moves one refresh, the main queue runs, the tree is pulled and advanced. Before each pull
// it waits (bounded) until every video of the tree runs and has decoded the picture due, so that
// the pictures depend on the fake clock alone.
//
//     auto rendering = PlayerRendering::make(main, &reason);   // none without an EGL device
//     rendering->play(composition, CanvasInfo{.rect = {0, 0, 64, 36}});   // or a scene's player:
//     rendering->play(*player, {0, 0, 1920, 1080});
//     RenderedPicture picture = rendering->renderAt(0.5);
//     picture.at(0, 0);                                         // top-left pixel

#include "engine/playback/CanvasInfo.h"
#include "engine/playback/FrameSourcePlayer.h"
#include "support/ManualMainQueue.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace tandrel {

class Composition;
class EglContext;
class PlaybackManager;
class PlayerItem;
class GlImageExecutor;

namespace test {

struct RenderedPicture {
    int width = 0;
    int height = 0;
    // Premultiplied RGBA values, rows from the bottom up (image space).
    std::vector<float> values;
    // Whether the player handed out a frame at all.
    bool hasFrame = false;

    // The pixel in column x and row y counted from the top.
    std::array<double, 4> at(int x, int yFromTop) const;
};

class PlayerRendering {
public:
    // A rendering whose clock and main queue are `main`'s; none (with the reason) without an EGL
    // device.
    static std::unique_ptr<PlayerRendering> make(FakeMainThread& main, std::string* reason = nullptr);
    ~PlayerRendering();

    // Plays `composition` on `canvas` at rate and volume 1, starting at the clock's present time.
    void play(std::shared_ptr<Composition> composition, const CanvasInfo& canvas);
    // Plays what a scene's player or group shows: its composition on `rect` with the item's render
    // settings and identifier.
    void play(const PlayerItem& item, const Rect& rect, double refreshRate = 60);
    // Renders whatever tree `manager` holds at each refresh (it replaces its tree when it
    // reloads), starting at the clock's present time.
    void show(std::shared_ptr<PlaybackManager> manager);
    // The tree rendered.
    FrameSourcePlayer& player();
    // Seconds since play() on the fake clock.
    double elapsed() const;

    // Ticks once, then on until `seconds` after play(), and renders the player's current frame
    // over its canvas rectangle (transparent without one).
    RenderedPicture renderAt(double seconds);
    // Ticks one refresh; whether the player handed out a new frame.
    bool tick();
    GlImageExecutor& executor() { return *executor_; }

private:
    PlayerRendering(FakeMainThread& main, std::unique_ptr<EglContext> context);
    double hostTime() const;
    bool videoDecodedThrough(double hostTime);

    FakeMainThread& main_;
    std::unique_ptr<EglContext> context_;
    std::unique_ptr<GlImageExecutor> executor_;
    std::shared_ptr<FrameSourcePlayer> player_;
    std::shared_ptr<PlaybackManager> manager_;
    double start_ = 0;
};

} // namespace test
} // namespace tandrel
