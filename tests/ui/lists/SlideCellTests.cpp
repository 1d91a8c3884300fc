// The slide list's cells: what a row shows follows the preview (the slide it is on gets the accent
// border and the playing indicator), the previewed player (its base layer, canvas shape and fill
// mode), and without a compositor falls back to a 16:9 box with the picture fitted. The drawn list
// shows the accent border where the preview is, and every slide row in view the whole slide live
// (rendered at its picture box's size, with the overlays shown on that slide), none once the list
// is hidden.
#include "SlideListFixture.h"

#include "engine/Frame.h"
#include "engine/playback/FrameSourceLayer.h"
#include "engine/playback/ThumbnailFrameSources.h"
#include "model/Layer.h"
#include "model/foundation/QuitBegun.h"
#include "ui/controls/ListOutlineView.h"
#include "ui/lists/RowThumbnails.h"
#include "ui/lists/SlideCellDelegate.h"
#include "ui/lists/SlideCellState.h"
#include "ui/lists/SlideListView.h"

namespace tandrel::test {
namespace {

TEST_F(SlideListTest, CellsFollowThePreviewAndThePreviewedPlayer) {
    auto two = composition()->slide("S2");
    two->insertBaseLayer("Cam", LayerState{.name = "Camera", .kind = LayerKind::videoCapture, .media = "F"},
                         0, nullptr);
    compositor->shown = two;
    compositor->aspect = 4.0 / 3.0;
    const SlideCellState playing = slideCellState(*two, controller);
    EXPECT_TRUE(playing.playing);
    EXPECT_EQ(playing.borderWidth(), 3.0);
    EXPECT_EQ(playing.kindSymbol, "camera.aperture");
    EXPECT_EQ(playing.baseLayer, two->baseLayer("Cam"));
    EXPECT_EQ(playing.aspect, 4.0 / 3.0);
    const SlideCellState other = slideCellState(*item("S3"), controller);
    EXPECT_FALSE(other.playing);
    EXPECT_EQ(other.borderWidth(), 1.0);
    EXPECT_EQ(other.baseLayer, nullptr);
    EXPECT_TRUE(other.kindSymbol.empty()) << "a slide without picture shows none";

    addSceneCue("C1", "Cue 1");
    EXPECT_TRUE(slideCellState(*addMark("C1", 0), controller).isCueMark);

    // A player that stretches its picture stretches the cell's.
    auto& scene = *document->scene();
    PlayerData stretching;
    stretching.fillMode = FillMode::stretchFill;
    scene.insertPlayer(stretching, group, false, nullptr);
    controller.setCompositor(std::make_shared<FakeListCompositor>(group->players().back(), composition()));
    EXPECT_EQ(slideCellState(*two, controller).fill, FillMode::stretchFill);

    controller.setCompositor(nullptr);
    const SlideCellState alone = slideCellState(*two, controller);
    EXPECT_EQ(alone.aspect, 16.0 / 9.0);
    EXPECT_EQ(alone.fill, FillMode::aspectFit);
    EXPECT_FALSE(alone.playing);
}

TEST(SlideCellPicture, FitFillAndStretchPlaceThePictureInTheBox) {
    const QRect box(0, 0, 80, 80);
    EXPECT_EQ(placedPicture({100, 50}, box, FillMode::aspectFit), QRect(0, 20, 80, 40));
    EXPECT_EQ(placedPicture({100, 50}, box, FillMode::aspectFill), QRect(-40, 0, 160, 80));
    EXPECT_EQ(placedPicture({100, 50}, box, FillMode::stretchFill), box);
}

TEST_F(SlideListTest, TheDrawnListBordersTheSlideThePreviewIsOnInTheAccentColour) {
    SlideListView view;
    view.resize(320, 240);
    compositor->shown = composition()->slide("S2");
    view.setCompositor(compositor);
    view.show();
    const QImage picture = view.grab().toImage();
    const QColor accent = view.palette().color(QPalette::Highlight);
    // Whether the row's picture box, left of the name, has accent pixels.
    auto bordered = [&](int row) {
        const QRect rect = view.outlineView()->visualRect(view.model().index(row, 0));
        const QPoint origin = view.outlineView()->viewport()->mapTo(&view, rect.topLeft());
        for (int y = origin.y(); y < origin.y() + rect.height(); ++y)
            for (int x = origin.x(); x < origin.x() + 40; ++x)
                if (picture.pixelColor(x, y) == accent)
                    return true;
        return false;
    };
    ASSERT_EQ(view.model().rowCount(), 3);
    EXPECT_TRUE(bordered(1));
    EXPECT_FALSE(bordered(0));
    EXPECT_FALSE(bordered(2));
}

TEST_F(SlideListTest, EverySlideRowInViewShowsTheWholeSlideAsItPlays) {
    // Paints what it is given as the frame's size says, so the test sees where the picture went.
    class FlatRenderer final : public ThumbnailRenderer {
    public:
        QImage render(const Frame&, QSize size) override {
            sizes.push_back(size);
            QImage image(size, QImage::Format_RGB32);
            image.fill(Qt::green);
            return image;
        }
        std::vector<QSize> sizes;
    };
    auto renderer = std::make_unique<FlatRenderer>();
    auto* rendered = renderer.get();
    SlideListView view;
    view.thumbnails().setRenderer(std::move(renderer));
    view.resize(320, 240);
    compositor->shown = composition()->slide("S2");
    view.setCompositor(compositor);
    view.show();
    EXPECT_EQ(view.thumbnails().liveSourceCount(), 3u) << "each slide in view, not only the one playing";
    view.thumbnails().refresh(1.0);
    ASSERT_EQ(rendered->sizes.size(), 3u);
    const QSize box = SlideCellDelegate::pictureSize(16.0 / 9.0) * view.devicePixelRatioF();
    EXPECT_EQ(rendered->sizes.front(), box);

    const QImage picture = view.grab().toImage();
    const QRect row = view.outlineView()->visualRect(view.model().index(0, 0));
    const QPoint middle =
        view.outlineView()->viewport()->mapTo(&view, row.topLeft() + QPoint(20, row.height() / 2));
    EXPECT_EQ(picture.pixelColor(middle * view.devicePixelRatioF()), QColor(Qt::green));

    view.hide();
    EXPECT_EQ(view.thumbnails().liveSourceCount(), 0u);
}

// Once the quit has begun a refresh renders no row's picture (no GL work holds the end up).
TEST_F(SlideListTest, RowsRenderNothingOnceTheQuitHasBegun) {
    class CountingRenderer final : public ThumbnailRenderer {
    public:
        QImage render(const Frame&, QSize) override {
            ++renders;
            return {};
        }
        int renders = 0;
    };
    auto renderer = std::make_unique<CountingRenderer>();
    auto* counting = renderer.get();
    SlideListView view;
    view.thumbnails().setRenderer(std::move(renderer));
    view.resize(320, 240);
    view.setCompositor(compositor);
    view.show();
    quitBegun::mark();
    view.thumbnails().refresh(1.0);
    const int afterQuit = counting->renders;
    quitBegun::clear();
    EXPECT_EQ(afterQuit, 0) << "a row's picture was rendered after the quit began";
    view.thumbnails().refresh(1.0);
    EXPECT_GT(counting->renders, 0) << "the rows render while no quit is under way";
}

TEST_F(SlideListTest, EachRowShowsTheOverlaysShownOnItsSlide) {
    const std::string first = composition()->items().begin()->first;
    ASSERT_TRUE(composition()->insertOverlayLayer(
        "O", LayerState{.name = "Logo", .visibleOn = IdentifierMap<bool>{{first, true}}}, 0, nullptr));
    SlideListView view;
    view.resize(320, 240);
    view.setCompositor(compositor);
    view.show();
    // The rows in view are found again as the preview moves on.
    compositor->goTo(composition()->slide("S2"));
    for (const auto& [slide, shown] : {std::pair{first, true}, std::pair{std::string("S2"), false}}) {
        SCOPED_TRACE(slide);
        auto source = view.thumbnails().liveSource(*composition()->slide(slide));
        ASSERT_TRUE(source);
        ASSERT_EQ(source->overlays().size(), 1u);
        EXPECT_EQ(source->overlays().front()->isVisible(), shown);
    }
}

} // namespace
} // namespace tandrel::test
