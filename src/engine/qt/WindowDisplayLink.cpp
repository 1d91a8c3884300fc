#include "engine/qt/WindowDisplayLink.h"

#include "engine/TimerDisplayLinkDriver.h"
#include "model/foundation/HostClock.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <chrono>
#include <cmath>

namespace tandrel {

namespace {

constexpr double fallbackPeriod = 1.0 / 60;

double screenPeriod(const QWindow& window) {
    const QScreen* screen = window.screen();
    const double rate = screen ? screen->refreshRate() : 0;
    return std::isfinite(rate) && rate > 1 ? 1 / rate : fallbackPeriod;
}

// Drawing never starves the event loop: between two draws, X events (input, the display's loss)
// and other queued work get their turn. The next refresh is asked for as an update request, which
// Qt delivers from a timer on a later turn of the loop, and the draw it posts waits in the main
// queue behind the work queued before it. A draw must also come back, whatever became of the
// display: a present on a lost one returns at once (see app/DisplayConnectionLoss.cpp).
class WindowDriver final : public QObject, public DisplayLinkDriver {
public:
    explicit WindowDriver(QWindow& window)
        : window_(&window), paintsWidgets_(window.inherits("QWidgetWindow")), period_(screenPeriod(window)) {
        QObject::connect(&window, &QWindow::screenChanged, this,
                         [this] { period_ = screenPeriod(*window_); });
    }
    ~WindowDriver() override { stop(); }

    void start(std::function<void(double)> refresh) override {
        refresh_ = std::move(refresh);
        window_->installEventFilter(this);
        follow();
    }
    void stop() override {
        if (window_)
            window_->removeEventFilter(this);
        hidden_.reset();
        refresh_ = nullptr;
    }
    double refreshPeriod() const override { return period_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (!refresh_)
            return false;
        if (event->type() == QEvent::UpdateRequest && window_->isExposed() && !paintsWidgets_) {
            refresh_(std::chrono::duration<double>(hostClock().now()).count());
            window_->requestUpdate();
        } else if (event->type() == QEvent::Expose) {
            follow();
        }
        return false;
    }

private:
    // Update requests while the window shows, the timer while it does not. A window of widgets
    // repaints all of them at each update request, and composes them again on a software GPU: its
    // link keeps the timer, and only the widgets whose pictures change are painted.
    void follow() {
        if (window_->isExposed() && !paintsWidgets_) {
            hidden_.reset();
            window_->requestUpdate();
        } else if (!hidden_) {
            hidden_ = std::make_unique<TimerDisplayLinkDriver>(period_);
            hidden_->start(refresh_);
        }
    }

    QPointer<QWindow> window_;
    const bool paintsWidgets_;
    double period_;
    std::function<void(double)> refresh_;
    std::unique_ptr<TimerDisplayLinkDriver> hidden_;
};

// Keeps the window's link as a child of the window.
class LinkHolder final : public QObject {
public:
    explicit LinkHolder(QWindow& window) : QObject(&window), link(std::make_unique<WindowDriver>(window)) {}
    DisplayLink link;
};

} // namespace

DisplayLink& windowDisplayLink(QWindow& window) {
    if (auto* holder = window.findChild<LinkHolder*>(QString(), Qt::FindDirectChildrenOnly))
        return holder->link;
    return (new LinkHolder(window))->link;
}

} // namespace tandrel
