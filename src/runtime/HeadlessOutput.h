#pragma once
// The output of a player without a window: a display link on a timer at the output's refresh
// rate pulls the player's frame-source tree as a window's view would, and each new frame is
// rendered through the GL executor into an offscreen picture of the output's size (EGL without a
// display). Without an EGL device the tree is still pulled and advanced, and nothing is drawn.
// Main thread.
#include "engine/DisplayLink.h"
#include "runtime/ManagedPlayer.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tandrel {

class EglContext;
class GlImageExecutor;

struct HeadlessOutputSize {
    int width = 1920;
    int height = 1080;
    double refreshRate = 60;
};

class HeadlessOutput final : public DisplayLinkVSyncObserver {
public:
    // Shows `player` (which must outlive the output) and starts pulling its frames.
    HeadlessOutput(ManagedPlayer& player, HeadlessOutputSize size = {});
    ~HeadlessOutput() override;
    HeadlessOutput(const HeadlessOutput&) = delete;
    HeadlessOutput& operator=(const HeadlessOutput&) = delete;

    // The frames drawn so far, and the host time of the last.
    std::uint64_t renderedFrames() const { return renderedFrames_; }
    bool rendersOnGPU() const { return executor_ != nullptr; }

    void displayLinkDidRefresh(DisplayLink& link) override;

private:
    void makeTarget();

    ManagedPlayer& player_;
    const HeadlessOutputSize size_;
    std::unique_ptr<EglContext> context_;
    std::unique_ptr<GlImageExecutor> executor_;
    std::uint32_t framebuffer_ = 0;
    std::uint32_t renderbuffer_ = 0;
    std::uint64_t renderedFrames_ = 0;
    DisplayLink link_;
};

} // namespace tandrel
