// Row previews: file layers show the container's still thumbnail once it arrives, streams and info
// layers a blank, a hidden layer still shows and fills its row, and slide previews follow their
// composition's overlays.

#include "ContainerFixture.h"

#include "engine/FrameSourceBlank.h"
#include "engine/FrameSourceImage.h"
#include "engine/playback/ThumbnailFrameSources.h"
#include "media/decoding/ThumbnailCache.h"

namespace tandrel::test {
namespace {

// Fixture whose composition has two slides, S1 and S2; each test adds its layers as overlays of
// that composition and reads them through row previews built for S2.
class ThumbnailSourceTest : public ContainerPlaybackTest {
protected:
    ThumbnailSourceTest() {
        CompositionState state;
        state.items =
            OrderedSet<ItemID>{ItemID{.slide = std::string("S1")}, ItemID{.slide = std::string("S2")}};
        composition = makeComposition(state);
    }
    // Inserts at the position equal to the current overlay count, so each new overlay goes last,
    // then fetches the layer back by its identifier from the composition's overlay map.
    std::shared_ptr<Layer> overlay(const std::string& identifier, LayerState state) {
        composition->insertOverlayLayer(identifier, state, composition->overlayLayers().size(), nullptr);
        return composition->overlayLayers().at(identifier);
    }
    // Every row gets the same 160 × 90 canvas on slide S2, which is the rect the boxed-layer test
    // expects the row to fill.
    static std::shared_ptr<FrameSourceLayerThumbnail> row(std::shared_ptr<Layer> layer) {
        auto source = FrameSourceLayerThumbnail::make(std::move(layer));
        source->setCanvasInfo(CanvasInfo{.rect = {0, 0, 160, 90}, .slideID = "S2"});
        return source;
    }

    std::shared_ptr<Composition> composition;
};

// aquireFrame reports whether a new frame is ready at that call: false while the thumbnail is
// missing, true once it arrives, then false again while the same picture stays.
TEST_F(ThumbnailSourceTest, AVideoRowWaitsForItsThumbnailThenShowsItOnce) {
    auto clip = testClip(2);
    if (!clip)
        GTEST_SKIP() << "no ffmpeg to make the clip";
    // The layer's media name "clip.mp4" is found in the container's Media folder, so the clip must
    // be copied there before the layer is made.
    std::filesystem::copy_file(*clip, root.path() / "Media" / "clip.mp4");
    auto layer = overlay("V", LayerState{.kind = LayerKind::videoFile, .media = "clip.mp4"});
    auto source = row(layer); // hidden on the row's slide: a row shows it all the same
    EXPECT_TRUE(source->isVisible());
    EXPECT_TRUE(std::dynamic_pointer_cast<FrameSourceImage>(source->base()));
    EXPECT_FALSE(source->aquireFrame(0)); // nothing to show yet
    EXPECT_FALSE(source->currentFrame());

    auto& thumbnails = container->extension<ThumbnailCache>();
    // Runs the main queue until the thumbnail cache has finished its request for the clip; the
    // assertion stops the test if that never happens.
    ASSERT_TRUE(runMainUntil([&] { return !thumbnails.requests().isInProgress(MediaName{"clip.mp4"}); }));
    ASSERT_TRUE(source->aquireFrame(1));
    EXPECT_TRUE(source->currentFrame()->image);
    EXPECT_FALSE(source->aquireFrame(2));
}

TEST_F(ThumbnailSourceTest, StreamAndInfoRowsAreBlankAndBoxesFillTheRow) {
    // Each kind's int value goes into its identifier, giving the two overlays distinct names such
    // as "L" followed by a number.
    for (LayerKind kind : {LayerKind::videoStream, LayerKind::info}) {
        auto source = row(overlay("L" + std::to_string(int(kind)),
                                  LayerState{.kind = kind, .media = "http://host/live.m3u8"}));
        EXPECT_TRUE(std::dynamic_pointer_cast<FrameSourceBlank>(source->base())) << int(kind);
    }
    writeImage("still.png", Qt::red);
    // A box partly outside the canvas, with negative coordinates; the row still lays the layer out
    // over the whole 160 × 90 canvas and fills that space.
    LayerState boxed{.layout = LayerLayout::rectBox,
                     .rectBox = LayerRect{-1, -1.7, -0.5, -1},
                     .kind = LayerKind::imageFile,
                     .media = "still.png"};
    auto source = row(overlay("I", boxed));
    EXPECT_EQ(source->layoutRect(), (Rect{0, 0, 160, 90}));
    EXPECT_EQ(source->processorLayout(), FrameProcessorLayout::fillSpace());
}

// Both previews are made before any overlay exists, so the later checks show they pick up overlays
// inserted afterwards.
TEST_F(ThumbnailSourceTest, SlidePreviewsFollowTheirCompositionsOverlays) {
    auto first =
        FrameSourceSlideThumbnail::make(composition->slide("S1"), CanvasInfo{.rect = {0, 0, 160, 90}});
    auto second =
        FrameSourceSlideThumbnail::make(composition->slide("S2"), CanvasInfo{.rect = {0, 0, 160, 90}});
    EXPECT_TRUE(first->overlays().empty());
    ASSERT_TRUE(first->aquireFrame(0));
    EXPECT_FALSE(first->aquireFrame(1));

    // One overlay inserted into the composition reaches both previews, each wrapping it in a
    // slide-layer thumbnail.
    overlay("O", LayerState{.kind = LayerKind::blank});
    ASSERT_EQ(first->overlays().size(), 1u);
    ASSERT_EQ(second->overlays().size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<FrameSourceSlideLayerThumbnail>(first->overlays().front()));
    EXPECT_TRUE(first->aquireFrame(2)); // recomposed with the new overlay

    // The overlay and the base are kept as pointers so the checks below can compare identity, not
    // just content.
    const auto kept = first->overlays().front();
    const auto base = first->base();
    first->setSlide(composition->slide("S1")); // the same slide: nothing rebuilt
    EXPECT_EQ(first->overlays().front(), kept);
    EXPECT_FALSE(first->aquireFrame(3));
    // Moving to another slide points the same base at S2 and keeps the existing overlay source,
    // without making new sources.
    first->setSlide(composition->slide("S2"));
    EXPECT_EQ(first->base()->slide(), composition->slide("S2"));
    EXPECT_EQ(first->overlays().front(), kept);
    EXPECT_EQ(first->base(), base);
}

} // namespace
} // namespace tandrel::test
