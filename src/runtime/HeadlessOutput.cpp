/*
 * Drives a player's output without a window. The constructor makes an EGL context, the GL executor
 * and an offscreen framebuffer, tells the manager and the player the output's size and rate, and
 * only then joins the timer display link. Each refresh pulls a frame from the tree, renders it
 * when it is new and a GPU is there, and advances the tree; the destructor leaves the link before
 * freeing the GL objects.
 */
#include "runtime/HeadlessOutput.h"

#include "engine/TimerDisplayLinkDriver.h"
#include "engine/gl/EglContext.h"
#include "engine/gl/GlImageExecutor.h"
#include "engine/playback/FrameSourcePlayer.h"

#include <GLES3/gl3.h>

#include <iostream>

namespace tandrel {

HeadlessOutput::HeadlessOutput(ManagedPlayer& player, HeadlessOutputSize size)
    : player_(player), size_(size), link_(std::make_unique<TimerDisplayLinkDriver>(1 / size.refreshRate)) {
    std::string reason;
    context_ = EglContext::create(&reason);
    if (context_) {
        // The context is made current before the executor and the target are created, since GL
        // objects belong to the current context.
        context_->makeCurrent();
        executor_ = std::make_unique<GlImageExecutor>();
        makeTarget();
    } else {
        std::cout << "No GPU for the headless output (" << reason << "); frames are pulled, not drawn."
                  << std::endl;
    }
    auto& manager = *player_.manager();
    manager.setSceneRect({0, 0, double(size_.width), double(size_.height)});
    manager.setMeasuredRefreshRate(size_.refreshRate);
    player_.setDisplay(PlayerDisplayFacts{
        size_.refreshRate, std::vector<std::int64_t>{size_.width, size_.height}, context_ ? "EGL" : "none"});
    link_.add(*this);
}

HeadlessOutput::~HeadlessOutput() {
    // Leaving the link first keeps refreshes from reaching an output being torn down; the context
    // is made current again so the executor and GL names are freed in it.
    link_.remove(*this);
    player_.setDisplay(std::nullopt);
    if (context_) {
        context_->makeCurrent();
        executor_.reset();
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteRenderbuffers(1, &renderbuffer_);
    }
}

void HeadlessOutput::makeTarget() {
    glGenRenderbuffers(1, &renderbuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size_.width, size_.height);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer_);
    // The framebuffer is unbound again; rendering reaches it through the RenderDestination given
    // to the executor.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void HeadlessOutput::displayLinkDidRefresh(DisplayLink& link) {
    const auto& tree = player_.manager()->compositionFrameSource();
    if (!tree)
        return;
    // The frame due when this refresh shows, one period from now, not the one already on screen.
    const double now = link.targetTime();
    // aquireFrame reports whether a new frame is due; the tree is advanced every refresh even when
    // nothing is drawn.
    const bool fresh = tree->aquireFrame(now);
    if (fresh && executor_) {
        const auto& frame = tree->currentFrame();
        if (frame && frame->image) {
            context_->makeCurrent();
            executor_->render(*frame->image, Rect{0, 0, double(size_.width), double(size_.height)},
                              RenderDestination{framebuffer_, size_.width, size_.height});
            // Nothing presents an offscreen target, so the flush submits the commands;
            // renderedFrames_ counts only frames actually drawn.
            glFlush();
            ++renderedFrames_;
        }
    }
    tree->advance(now);
}

} // namespace tandrel
