// The transport bar's widgets: every transport button and every picture the bar's state names is
// drawn from a picture the program ships (an unknown name would draw nothing).

#include "ui/transport/TransportBar.h"

#include "support/widgets/WidgetTestApplication.h"
#include "ui/controls/SymbolIcons.h"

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

} // namespace
} // namespace tandrel
