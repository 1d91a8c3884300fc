/*
 * Fades the label in and out through an opacity effect driven by one animation. A generation
 * counter makes the latest setTransparent or fadeIn call win: a delayed start queued earlier finds
 * the counter moved on and does nothing.
 */
#include "ui/playermanager/NoPlayersView.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QTimer>

namespace tandrel {

NoPlayersView::NoPlayersView(QWidget* parent)
    : QLabel(QStringLiteral("No Players Found"), parent), effect_(new QGraphicsOpacityEffect(this)),
      fade_(new QPropertyAnimation(effect_, "opacity", this)) {
    setAlignment(Qt::AlignCenter);
    setEnabled(false);
    effect_->setOpacity(1.0);
    setGraphicsEffect(effect_);
    fade_->setDuration(fadeMilliseconds);
    fade_->setEndValue(1.0);
}

void NoPlayersView::setTransparent() {
    ++generation_;
    fade_->stop();
    effect_->setOpacity(0.0);
}

void NoPlayersView::fadeIn(int delayMilliseconds) {
    const int generation = ++generation_;
    auto start = [this, generation] {
        if (generation != generation_)
            return;
        fade_->stop();
        // Starts from the current opacity, so a fade that is called again partway through
        // continues from where it was instead of jumping.
        fade_->setStartValue(effect_->opacity());
        fade_->start();
    };
    if (delayMilliseconds <= 0)
        start();
    else
        QTimer::singleShot(delayMilliseconds, this, start);
}

qreal NoPlayersView::opacity() const {
    return effect_->opacity();
}

} // namespace tandrel
