#pragma once
// A slider whose bar can be filled with a gradient from left to right, with a second gradient for
// a dark palette; without one it draws as a plain slider. The bar is outlined, more faintly while
// the slider is disabled. A palette change chooses the gradient again and redraws.
#include <QLinearGradient>
#include <QSlider>

#include <optional>

namespace tandrel {

class GradientSlider final : public QSlider {
public:
    explicit GradientSlider(QWidget* parent = nullptr);

    // Stops between 0 and 1, left to right.
    void setGradient(std::optional<QGradientStops> stops);
    void setDarkModeGradient(std::optional<QGradientStops> stops);
    // The gradient the bar is drawn with now.
    const std::optional<QGradientStops>& chosenGradient() const { return chosen_; }
    // The colour the bar is outlined with now.
    QColor outlineColour() const;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateGradient();

    std::optional<QGradientStops> gradient_;
    std::optional<QGradientStops> darkGradient_;
    std::optional<QGradientStops> chosen_;
};

} // namespace tandrel
