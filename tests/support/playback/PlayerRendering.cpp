/*
 * Implements the rendering harness. make() creates an EGL context or returns nothing. play() or
 * show() chooses the tree: a FrameSourcePlayer of its own, or the one a PlaybackManager holds.
 * Either call also stamps the start time. tick() moves the fake clock one refresh, runs the main
 * queue, waits for the tree's videos and then pulls a frame. renderAt() ticks up to the asked time
 * and reads the current frame's pixels back through the GL executor. At most one of player_ and
 * manager_ is set, and player() uses whichever is.
 */
#include "support/playback/PlayerRendering.h"

#include "engine/av/VideoOutput.h"
#include "engine/gl/EglContext.h"
#include "engine/gl/GlImageExecutor.h"
#include "engine/playback/FrameSourceAVQueue.h"
#include "engine/playback/PlaybackManager.h"
#include "engine/playback/PlayerInfoFromItem.h"
#include "model/PlayerItem.h"
#include "support/Eventually.h"
#include "support/playback/VideoFacts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace tandrel::test {

// Rows are stored bottom-up, so the row is counted from the bottom, and each pixel takes four
// floats. For example, with width 64 and height 36, at(2, 0) reads row 35 and starts at
// (35*64+2)*4 = 8968.
std::array<double, 4> RenderedPicture::at(int x, int yFromTop) const {
    const std::size_t row = std::size_t(height - 1 - yFromTop);
    const std::size_t i = (row * std::size_t(width) + std::size_t(x)) * 4;
    return {values[i], values[i + 1], values[i + 2], values[i + 3]};
}

// The constructor is private, so every rendering comes through here. When EglContext::create
// fails, this returns null and leaves the explanation in `reason`.
std::unique_ptr<PlayerRendering> PlayerRendering::make(FakeMainThread& main, std::string* reason) {
    auto context = EglContext::create(reason);
    if (!context)
        return nullptr;
    return std::unique_ptr<PlayerRendering>(new PlayerRendering(main, std::move(context)));
}

PlayerRendering::PlayerRendering(FakeMainThread& main, std::unique_ptr<EglContext> context)
    : main_(main), context_(std::move(context)), executor_(std::make_unique<GlImageExecutor>()) {}

// Makes this rendering's context current first. Then it releases the manager, the player and the
// executor in that order, so whatever they free happens with that context current.
PlayerRendering::~PlayerRendering() {
    context_->makeCurrent();
    manager_.reset();
    player_.reset();
    executor_.reset();
}

// The fake clock's time in seconds as a double. start_, elapsed() and every time handed to the
// player use this same scale.
double PlayerRendering::hostTime() const {
    return std::chrono::duration<double>(main_.clock.now()).count();
}

double PlayerRendering::elapsed() const {
    return hostTime() - start_;
}

// Drops any manager first, so player() returns the new player. It reads the video facts before
// making the player, so its tree does not wait on them. start_ is set last, so elapsed() counts
// from here.
void PlayerRendering::play(std::shared_ptr<Composition> composition, const CanvasInfo& canvas) {
    manager_.reset();
    EXPECT_TRUE(readVideoFacts(*composition, main_.queue));
    player_ = FrameSourcePlayer::make(std::move(composition), canvas);
    player_->setVolume(1);
    player_->setRate(1);
    start_ = hostTime();
}

void PlayerRendering::show(std::shared_ptr<PlaybackManager> manager) {
    player_.reset();
    manager_ = std::move(manager);
    start_ = hostTime();
}

// Prefers the manager's composition source when a manager is shown, so it follows the tree the
// manager holds after a reload. Neither pointer is checked, so play() or show() must come first.
FrameSourcePlayer& PlayerRendering::player() {
    return manager_ ? *manager_->compositionFrameSource() : *player_;
}

void PlayerRendering::play(const PlayerItem& item, const Rect& rect, double refreshRate) {
    play(item.composition(), CanvasInfo{.rect = rect,
                                        .playerInfo = playerInfo(item),
                                        .playerID = item.identifier(),
                                        .measuredRefreshRate = refreshRate});
}

// Collects the base's source and each overlay's source. Only FrameSourceAVQueue sources count, and
// those whose queue player failed are passed over. A tree with no video returns true at once.
bool PlayerRendering::videoDecodedThrough(double time) {
    std::vector<FrameSource*> media;
    FrameSourcePlayer& tree = player();
    if (tree.base())
        media.push_back(tree.base()->base().get());
    for (const auto& overlay : tree.overlays())
        media.push_back(overlay->base().get());
    for (FrameSource* source : media) {
        auto* video = dynamic_cast<FrameSourceAVQueue*>(source);
        if (!video || video->player().status() == av::QueuePlayer::Status::failed)
            continue;
        // The fake clock runs far ahead of the real one, so a join can come before the next item's
        // worker opened it: the player holds its time until the item runs, and the clock waits for
        // that as the real one would while the item before played.
        if (video->player().status() != av::QueuePlayer::Status::readyToPlay ||
            video->player().isWaitingForCurrentItem())
            return false;
        // Maps the host time to the queue item playing then and its own time. Only that item's
        // first output is asked whether it has decoded that far.
        const av::QueuePlayer::ItemTime at = video->player().itemTimeForHostTime(time);
        if (at.item && !at.item->outputs().empty() && !at.item->outputs().front()->isDecodedThrough(at.time))
            return false;
    }
    return true;
}

bool PlayerRendering::tick() {
    // One refresh of the canvas: at 60 Hz the clock moves 1/60 s, about 16.7 ms.
    main_.clock.advance(Seconds(1 / player().canvasInfo().measuredRefreshRate));
    main_.queue.runOneTurn();
    const double now = hostTime();
    // Runs the queue until the videos have decoded the due picture, or until the wait bound. On
    // failure the test records it but the tick still pulls and advances.
    EXPECT_TRUE(eventually(main_.queue, [&] { return videoDecodedThrough(now); }))
        << "video not decoded in time";
    // The frame is acquired for `now` before the tree advances past it.
    const bool fresh = player().aquireFrame(now);
    player().advance(now);
    return fresh;
}

// The do-while ticks at least once. It stops once elapsed() is within half a period of `seconds`,
// so rounding cannot add a tick. At 60 Hz, renderAt(0.5) just after play() goes on while n/60 +
// 1/120 < 0.5, so it stops after 30 ticks.
RenderedPicture PlayerRendering::renderAt(double seconds) {
    const double period = 1 / player().canvasInfo().measuredRefreshRate;
    do
        tick();
    while (elapsed() + period / 2 < seconds);
    context_->makeCurrent();
    const Rect rect = player().canvasInfo().rect;
    RenderedPicture picture;
    picture.width = int(rect.width);
    picture.height = int(rect.height);
    picture.hasFrame = player().currentFrame().has_value();
    const std::optional<Frame>& frame = player().currentFrame();
    // With no frame, or a frame without an image, a clear constant colour is read back over the
    // canvas rectangle.
    ImageRecipe image = frame && frame->image ? *frame->image : ImageRecipe::constantColor(Color::clear());
    picture.values = executor_->readPixels(image, rect);
    return picture;
}

} // namespace tandrel::test
