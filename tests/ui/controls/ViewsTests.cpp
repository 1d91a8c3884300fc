// Windows fitted to the screen, hit forwarding and gradient sliders: hits over the view or its children reach
// the destination; without one the view lets them through; a slider picks its gradient by the palette and
// outlines a disabled bar more faintly.
#include "support/widgets/WidgetTestApplication.h"
#include "ui/controls/GradientSlider.h"
#include "ui/controls/HitForwardingView.h"
#include "ui/controls/ScreenFit.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace tandrel {
namespace {

class ClickCounter final : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;
    QPoint last;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        ++presses;
        last = event->position().toPoint();
    }
};

// A window no larger than the screen's free area, centred in it, never above or left of it.
TEST(ScreenFit, WindowsShrinkToTheFreeAreaAndCentreInIt) {
    struct Case {
        QSize preferred;
        QSize decoration;
        QRect available;
        QRect fitted;
    };
    const Case cases[] = {
        {{1280, 760}, {0, 0}, {0, 0, 1920, 1080}, {320, 160, 1280, 760}},
        {{1280, 760}, {0, 30}, {0, 0, 1280, 720}, {0, 0, 1280, 690}},
        {{1280, 760}, {2, 30}, {0, 32, 1280, 688}, {0, 32, 1278, 658}},
        {{1280, 760}, {0, 0}, {1920, 0, 640, 360}, {1920, 0, 640, 360}},
        {{400, 300}, {0, 20}, {100, 50, 800, 600}, {300, 190, 400, 300}},
        {{400, 300}, {0, 20}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fittedWindowGeometry(c.preferred, c.decoration, c.available), c.fitted)
            << c.available.width() << "x" << c.available.height();
}

TEST(HitForwardingView, HitsGoToTheDestinationOrThrough) {
    widgetTestApplication();
    QWidget window;
    window.resize(300, 200);
    auto* behind = new ClickCounter(&window);
    behind->setGeometry(0, 0, 300, 200);
    auto* destination = new ClickCounter(&window);
    destination->setGeometry(200, 0, 100, 100);
    auto* view = new HitForwardingView(&window);
    view->setGeometry(0, 0, 150, 150);
    auto* child = new ClickCounter(view);
    child->setGeometry(10, 10, 50, 50);
    window.show();

    EXPECT_EQ(window.childAt(100, 100), behind); // no destination: transparent
    view->setHitDestination(destination);
    EXPECT_EQ(window.childAt(100, 100), view);

    QTest::mouseClick(child, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(140, 140)); // also outside the destination
    EXPECT_EQ(child->presses, 0);
    EXPECT_EQ(destination->presses, 2);
    EXPECT_EQ(destination->last, QPoint(-60, 140));

    auto* late = new ClickCounter(view); // added after the destination was set
    late->setGeometry(80, 80, 20, 20);
    late->show();
    QTest::mouseClick(late, Qt::LeftButton);
    EXPECT_EQ(late->presses, 0);
    EXPECT_EQ(destination->presses, 3);
}

TEST(GradientSlider, ChoosesItsGradientByThePalette) {
    widgetTestApplication();
    GradientSlider slider;
    EXPECT_FALSE(slider.chosenGradient());
    const QGradientStops light = {{0, Qt::black}, {1, Qt::white}};
    const QGradientStops dark = {{0, Qt::darkBlue}, {1, Qt::blue}};
    slider.setGradient(light);
    EXPECT_EQ(slider.chosenGradient(), light);

    QPalette night = slider.palette();
    night.setColor(QPalette::Window, QColor(20, 20, 20));
    night.setColor(QPalette::WindowText, Qt::white);
    slider.setPalette(night);
    EXPECT_EQ(slider.chosenGradient(), light); // no dark gradient: the same in both
    slider.setDarkModeGradient(dark);
    EXPECT_EQ(slider.chosenGradient(), dark);
    slider.setPalette(QPalette(Qt::white));
    EXPECT_EQ(slider.chosenGradient(), light);

    QColor enabled = slider.outlineColour();
    slider.setEnabled(false);
    EXPECT_LT(slider.outlineColour().alphaF(), enabled.alphaF());
}

TEST(GradientSlider, PaintsTheGradientAlongTheBar) {
    widgetTestApplication();
    GradientSlider slider;
    slider.resize(200, 30);
    slider.setValue(100); // the knob far to the right
    slider.setMaximum(100);
    slider.setGradient(QGradientStops{{0, Qt::red}, {1, Qt::red}});
    QImage picture = slider.grab().toImage();
    QColor left = picture.pixelColor(30, 15);
    EXPECT_GT(left.red(), 200);
    EXPECT_LT(left.green(), 60);
}

} // namespace
} // namespace tandrel
