// The transport bar's widgets: every transport button and every picture the bar's state names is
// drawn from a picture the program ships (an unknown name would draw nothing); a click on the total
// time switches it to the time left and back, kept in the settings.

#include "ui/transport/TransportBar.h"

#include "model/foundation/UserDefaults.h"
#include "model/foundation/coding/Coding.h"
#include "support/widgets/WidgetTestApplication.h"
#include "ui/controls/SymbolIcons.h"
#include "ui/controls/TimeLabel.h"

#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace tandrel {
namespace {

int drawnPixels(const QIcon& icon) {
    const QImage picture = icon.pixmap(16, 16).toImage();
    int drawn = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            drawn += picture.pixelColor(x, y).alpha() > 0 ? 1 : 0;
    return drawn;
}

TEST(TransportBarTest, EveryButtonAndStateSymbolIsAShippedPicture) {
    widgetTestApplication();
    TransportBar bar;
    for (const char* role : {"rewindButton", "playBackwardButton", "pauseButton", "playButton",
                             "previousFrameButton", "nextFrameButton"}) {
        auto* button = bar.findChild<QToolButton*>(QString::fromLatin1(role));
        ASSERT_NE(button, nullptr) << role;
        EXPECT_GT(drawnPixels(button->icon()), 10) << role;
    }
    for (const char* name : {"forward.end.fill", "backward.end.fill", "forward.end", "backward.end",
                             "arrowtriangle.backward", "arrowtriangle.forward"})
        EXPECT_TRUE(hasSymbol(name)) << name;
}

TEST(TransportBarTest, AClickOnTheTotalTimeSwitchesItToTheTimeLeftAndBack) {
    widgetTestApplication();
    auto& defaults = UserDefaults::standard();
    const std::string key(TransportController::showRemainingTimeKey);
    defaults.remove(key);
    TransportBar bar;
    QTest::mouseClick(bar.totalTimeLabel(), Qt::LeftButton);
    EXPECT_TRUE(defaults.boolForKey(key));
    QTest::mouseClick(bar.totalTimeLabel(), Qt::LeftButton);
    EXPECT_EQ(defaults.object(key), Json(false));
    defaults.remove(key);
}

} // namespace
} // namespace tandrel
