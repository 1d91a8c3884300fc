/*
 * Drives a player's output window from its display link. Each refresh reports the window's pixel
 * size and rate, pulls the frame-source tree for the frame due at the refresh's target time, and
 * uses that frame or a cached title screen. It then lays the countdown panel and the diagnostic
 * label over the picture, hands the frame to the window and advances the tree. The constructor
 * hooks the player's display settings and the window's refresh and click callbacks to this object,
 * and the destructor unhooks them first.
 */
#include "runtime/WindowOutput.h"

#include "engine/environment/PlaybackEnvironment.h"
#include "engine/playback/FrameSourcePlayer.h"
#include "engine/playback/FrameSourceSlideQueue.h"
#include "model/Composition.h"
#include "model/Slide.h"
#include "runtime/DiagnosticInputs.h"
#include "runtime/DiagnosticLabel.h"
#include "runtime/TitleScreen.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace tandrel {

// An audience sees black where the picture leaves the screen uncovered (margins), never the
// editor's transparency pattern.
WindowOutput::WindowOutput(ManagedPlayer& player, QScreen* screen, std::optional<QSize> windowSize,
                           BrightnessControl* brightness)
    : player_(player), window_(screen, SceneRenderer::Backdrop::black), dimming_(brightness) {
    // These lambdas capture this, so the destructor clears them before the members are destroyed.
    player_.displaySettings = [this](const GScreenState& state) { dimming_.applySettings(state); };
    window_.setTitle(QStringLiteral("tandrel-player"));
    window_.setCursor(Qt::BlankCursor);
    window_.refreshed = [this](DisplayLink& link) { refresh(link); };
    window_.clicked = [this] { goToNextSlide(); };
    if (windowSize) {
        window_.resize(*windowSize);
        window_.show();
    } else {
        // Without a size, the window takes the screen's geometry before going full-screen; with a
        // null screen, showFullScreen alone is called.
        if (screen)
            window_.setGeometry(screen->geometry());
        window_.showFullScreen();
    }
    // Until the window's display link has measured it, the refresh rate is unknown: 0.
    reportDisplay(0);
}

WindowOutput::~WindowOutput() {
    window_.refreshed = nullptr;
    player_.displaySettings = nullptr;
    // Withdrawn last, so the player reports no display once this output is gone.
    player_.setDisplay(std::nullopt);
}

void WindowOutput::reportDisplay(double refreshRate) {
    // Device pixels: a 1280×720 window at a ratio of 2 reports 2560×1440.
    const QSize size = window_.size() * window_.devicePixelRatio();
    // refreshRate_ starts at -1, so the constructor's report of 0 always goes through. After that,
    // only a change of size or rate is reported.
    if (size == pixelSize_ && refreshRate == refreshRate_)
        return;
    pixelSize_ = size;
    refreshRate_ = refreshRate;
    auto& manager = *player_.manager();
    manager.setSceneRect({0, 0, double(size.width()), double(size.height())});
    if (refreshRate > 0) // the manager keeps its default until the rate is measured
        manager.setMeasuredRefreshRate(refreshRate);
    // The rendering stack is named OpenGL unless the window holds a failure.
    player_.setDisplay(PlayerDisplayFacts{refreshRate, std::vector<std::int64_t>{size.width(), size.height()},
                                          window_.failure().empty() ? "OpenGL" : "none"});
}

void WindowOutput::outlineLayers(bool show) {
    SceneRenderer* renderer = window_.renderer();
    // Nothing to do without a renderer, or when the switch already has the wanted value.
    if (!renderer || renderer->editingInfo().showLayerFrames == show)
        return;
    SceneRenderer::EditingInfo info = renderer->editingInfo();
    info.showLayerFrames = show;
    // Taken only when the switch changes: overlays that become visible later are outlined after
    // the switch goes off and on again.
    info.layers = {player_.manager()};
    if (const auto& tree = player_.manager()->compositionFrameSource())
        for (const auto& overlay : tree->overlays())
            if (overlay && overlay->isVisible())
                info.layers.push_back(overlay);
    renderer->setEditingInfo(std::move(info));
}

bool WindowOutput::present(FrameSourcePlayer& tree, double now) {
    auto& manager = *player_.manager();
    const auto& queue = tree.base();
    const std::shared_ptr<Slide> slide = queue ? queue->slide() : nullptr;
    const std::optional<double> stallingDelay =
        queue && queue->base() ? queue->base()->stallingDelay : std::nullopt;
    // While loading or without a slide, the view shows its placeholder. Forgetting the last slide
    // makes the next slide count as a change.
    if (manager.isLoading() || !slide) {
        if (manager.isLoading())
            view_.loading();
        else
            view_.noSlide(manager.currentTrack());
        lastSlide_.reset();
        return false;
    }
    if (slide != lastSlide_) {
        // The picture stays black from here until the new slide's tree delivers a frame.
        if (slideChangeClearsPicture(lastSlide_.get(), *slide, manager.playerID()))
            pictureCleared_ = true;
        view_.slideChanged(slide->name(), now, stallingDelay);
    }
    lastSlide_ = slide;
    // A frame counts as new only if it was acquired and is present. Its dimmed flag tells the
    // dimming whether the content is blank.
    const bool fresh = tree.aquireFrame(now) && tree.currentFrame();
    if (fresh) {
        view_.newFrame(now, stallingDelay);
        dimming_.setBlankContent(tree.currentFrame()->dimmed);
        pictureCleared_ = false;
    }
    // Stalls are judged at every refresh, whether or not a new frame came.
    view_.stalls(now, manager.isFrozen(), stallingDelay);
    return fresh;
}

Frame WindowOutput::picture(const FrameSourcePlayer& tree) {
    const SpecialTrack track = player_.manager()->currentTrack();
    if (!view_.pictureHidden(track))
        return pictureCleared_ ? Frame::black() : tree.currentFrame().value_or(Frame::empty());
    const bool overlay = view_.overlayShown(track);
    const std::string title = overlay ? view_.title() : "";
    // The name is asked for only while the overlay shows and a provider is set; a missing name
    // becomes an empty one.
    const std::string name = overlay && identification ? identification().value_or("") : "";
    // Kept while the texts and size stay: the renderer then sees the same picture and does not redraw.
    if (!titleScreen_ || titleScreenTitle_ != title || titleScreenIdentification_ != name ||
        titleScreenSize_ != pixelSize_) {
        titleScreenTitle_ = title;
        titleScreenIdentification_ = name;
        titleScreenSize_ = pixelSize_;
        titleScreen_ = titleScreen(title, name, pixelSize_.width(), pixelSize_.height());
    }
    return Frame{.image = *titleScreen_, .dimmed = true};
}

void WindowOutput::followDimming() {
    const SpecialTrack track = player_.manager()->currentTrack();
    dimming_.setBlankTrack(track == SpecialTrack::blank);
    dimming_.setIdentificationTrack(track == SpecialTrack::id);
    const auto state = QGuiApplication::applicationState();
    // Dimming is active unless the application is hidden or suspended.
    dimming_.setActive(state != Qt::ApplicationHidden && state != Qt::ApplicationSuspended);
}

void WindowOutput::goToNextSlide() {
    auto& manager = *player_.manager();
    const auto& tree = manager.compositionFrameSource();
    if (!tree || !manager.composition())
        return;
    const auto current = manager.currentSlide();
    std::shared_ptr<Slide> next = current ? manager.slideAfter(current) : nullptr;
    // After the last slide, or with none current, the first slide comes next: with slides A, B, C
    // and C current, A follows. An empty composition moves nowhere.
    if (!next && !manager.composition()->slides().empty())
        next = manager.composition()->slides().front();
    if (next)
        tree->goToSlide(next, std::nullopt);
}

void WindowOutput::refresh(DisplayLink& link) {
    // Called every refresh; reportDisplay returns early when nothing changed.
    reportDisplay(link.measuredRefreshRate());
    const auto& tree = player_.manager()->compositionFrameSource();
    if (!tree)
        return;
    // The frame due when this refresh shows, one period from now, not the one already on screen.
    const double now = link.targetTime();
    const bool fresh = present(*tree, now);
    followDimming();
    // Shifts in one bit per refresh: after new, none, new, the low bits are 101. Bits older than
    // 64 refreshes fall off.
    refreshes_ = (refreshes_ << 1) | (fresh ? 1U : 0U);
    const DiagnosticInputs inputs = gatherDiagnosticInputs(*player_.manager(), PlaybackEnvironment::shared(),
                                                           playbackStateName(view_.state()), now, refreshes_);
    outlineLayers(inputs.switches && inputs.switches->layoutBoxes.value_or(false));
    Frame frame = picture(*tree);
    const auto panelText = countdown_.panel(now);
    const bool textChanged = panelText != panelText_;
    if (textChanged) {
        panelText_ = panelText;
        // The symbol's look is timed from this moment.
        panelChanged_ = now;
    }
    // Drawn again only when the text or the symbol's look changes.
    const auto look =
        panelText ? countdownSymbolLook(*panelText, now - panelChanged_) : CountdownSymbolLook{};
    if (!panelText)
        panel_.reset();
    else if (textChanged || look != panelLook_)
        panel_ = countdownPanel(*panelText, look, pixelSize_.width());
    panelLook_ = look;
    // The panel is laid over the picture, or stands alone when there is none; the label then goes
    // over both.
    if (panel_)
        frame.image = frame.image ? panel_->composited(*frame.image) : *panel_;
    // The text changes with every refresh: a labelled picture is new each time.
    if (const auto label = diagnosticLabel(diagnosticText(inputs), pixelSize_.width(), pixelSize_.height()))
        frame.image = frame.image ? label->composited(*frame.image) : *label;
    window_.setFrame(std::move(frame));
    // The tree moves on only after this refresh's frame has been handed to the window.
    tree->advance(now);
}

} // namespace tandrel
