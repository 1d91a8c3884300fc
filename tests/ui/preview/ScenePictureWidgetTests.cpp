#include "ui/preview/ScenePictureWidget.h"

#include "model/foundation/QuitBegun.h"

#include "support/ManualMainQueue.h"
#include "support/widgets/WidgetTestApplication.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

// A picture of a whole 1080p canvas in one colour.
Frame canvasOf(Color color) {
    return Frame{.image = ImageRecipe::constantColor(color).cropped({0, 0, 1920, 1080})};
}

class ScenePictureWidgetTest : public WidgetTestCase {
protected:
    void SetUp() override {
        if (!widget.renderer())
            GTEST_SKIP() << "no GL to render with";
        widget.resize(160, 90);
        widget.show();
    }
    // Paints the widget as its window would, and tells what its picture shows in the middle.
    QColor paintedMiddle() {
        widget.grab();
        const QImage& picture = widget.picture();
        return picture.pixelColor(picture.width() / 2, picture.height() / 2);
    }

    FakeMainThread mainThread; // the display link's timer stays still: the test hands the frames over
    ScenePictureWidget widget;
};

TEST_F(ScenePictureWidgetTest, RendersAtItsShownSizeOnlyWhenThePictureChanges) {
    const Frame red = canvasOf({1, 0, 0, 1});
    widget.setFrame(red);
    EXPECT_EQ(paintedMiddle(), QColor(Qt::red));
    EXPECT_EQ(widget.picture().size(), QSize(160, 90)) << "rendered at the canvas's size, not the widget's";
    EXPECT_EQ(widget.picturesRendered(), 1);

    // Its owner hands the current frame over at every refresh of the display.
    for (int refresh = 0; refresh < 3; ++refresh) {
        widget.setFrame(red);
        paintedMiddle();
    }
    EXPECT_EQ(widget.picturesRendered(), 1) << "the same picture was rendered again";

    widget.setFrame(canvasOf({0, 0, 1, 1}));
    EXPECT_EQ(paintedMiddle(), QColor(Qt::blue));
    EXPECT_EQ(widget.picturesRendered(), 2);

    widget.resize(320, 180);
    EXPECT_EQ(paintedMiddle(), QColor(Qt::blue));
    EXPECT_EQ(widget.picture().size(), QSize(320, 180));
    EXPECT_EQ(widget.picturesRendered(), 3);
}

// Once the quit has begun a paint renders nothing (no GL work holds the end up): the last picture stays.
TEST_F(ScenePictureWidgetTest, RendersNothingOnceTheQuitHasBegun) {
    widget.setFrame(canvasOf({1, 0, 0, 1}));
    EXPECT_EQ(paintedMiddle(), QColor(Qt::red));

    quitBegun::mark();
    widget.setFrame(canvasOf({0, 0, 1, 1}));
    const QColor afterQuit = paintedMiddle();
    widget.resize(320, 180);
    paintedMiddle();
    const int rendered = widget.picturesRendered();
    quitBegun::clear();
    EXPECT_EQ(afterQuit, QColor(Qt::red));
    EXPECT_EQ(rendered, 1) << "a picture was rendered after the quit began";
}

} // namespace
} // namespace tandrel
