#pragma once
// The view that tells that no players were found. A refresh makes it transparent at once; it comes
// back by fading in, so that it does not flash while the answers of a scan arrive.
#include <QLabel>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace tandrel {

class NoPlayersView final : public QLabel {
public:
    static constexpr int fadeDelayMilliseconds = 350;
    static constexpr int fadeMilliseconds = 250;

    explicit NoPlayersView(QWidget* parent = nullptr);

    void setTransparent();
    // Fades in over 0.25 s, after `delayMilliseconds`; a later call or setTransparent replaces it.
    void fadeIn(int delayMilliseconds = 0);
    qreal opacity() const;

private:
    QGraphicsOpacityEffect* effect_;
    QPropertyAnimation* fade_;
    int generation_ = 0;
};

} // namespace tandrel
