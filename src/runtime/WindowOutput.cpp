#include "runtime/WindowOutput.h"

#include "engine/playback/FrameSourcePlayer.h"

#include <QCursor>
#include <QScreen>

namespace tandrel {

WindowOutput::WindowOutput(ManagedPlayer& player, QScreen* screen, std::optional<QSize> windowSize)
    : player_(player), window_(screen) {
    window_.setTitle(QStringLiteral("tandrel-player"));
    window_.setCursor(Qt::BlankCursor);
    window_.refreshed = [this](DisplayLink& link) { refresh(link); };
    if (windowSize) {
        window_.resize(*windowSize);
        window_.show();
    } else {
        if (screen)
            window_.setGeometry(screen->geometry());
        window_.showFullScreen();
    }
}

WindowOutput::~WindowOutput() {
    window_.refreshed = nullptr;
    player_.setDisplay(std::nullopt);
}

void WindowOutput::reportDisplay(double refreshRate) {
    const QSize size = window_.size() * window_.devicePixelRatio();
    if (size == pixelSize_ && refreshRate == refreshRate_)
        return;
    pixelSize_ = size;
    refreshRate_ = refreshRate;
    auto& manager = *player_.manager();
    manager.setSceneRect({0, 0, double(size.width()), double(size.height())});
    manager.setMeasuredRefreshRate(refreshRate);
    player_.setDisplay(PlayerDisplayFacts{refreshRate, std::vector<std::int64_t>{size.width(), size.height()},
                                          window_.failure().empty() ? "OpenGL" : "none"});
}

void WindowOutput::refresh(DisplayLink& link) {
    reportDisplay(link.measuredRefreshRate());
    const auto& tree = player_.manager()->compositionFrameSource();
    if (!tree)
        return;
    const double now = link.hostTime();
    if (tree->aquireFrame(now))
        window_.setFrame(tree->currentFrame());
    tree->advance(now);
}

} // namespace tandrel
