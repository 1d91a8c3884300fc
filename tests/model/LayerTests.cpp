// The layer: effective values of an empty or out-of-range record, the ending of base and overlay
// layers, per-player visibility with undo, and where its media can be read.

#include "ModelFakes.h"

#include "model/Layer.h"
#include "model/Slide.h"
#include "support/ManualMainQueue.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

// The fixture's composition has slide "S" and overlay "O", uses the fake media store and fake
// scene, and puts base layer "B" on the slide, so each test gets one base layer and one overlay
// layer.
class LayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The visibility test relies on this: it undoes and redoes layer edits through
        // documentUndo.
        scene->undoManager = documentUndo;
        CompositionState initial;
        initial.items = OrderedSet<ItemID>{ItemID{.slide = std::string("S")}};
        initial.overlays = OrderedSet<std::string>{"O"};
        composition = Composition::make(media, scene, initial);
        slide = composition->slide("S");
        base = slide->insertBaseLayer(std::string("B"), {}, 0, nullptr);
        overlay = composition->overlayLayers().at("O");
    }

    // Members are destroyed in reverse order, so main outlives the composition and the layers
    // declared after it.
    FakeMainThread main;
    std::shared_ptr<FakeMediaResolver> media = std::make_shared<FakeMediaResolver>();
    std::shared_ptr<FakeScene> scene = std::make_shared<FakeScene>();
    std::shared_ptr<UndoManager> documentUndo = std::make_shared<UndoManager>();
    std::shared_ptr<Composition> composition;
    std::shared_ptr<Slide> slide;
    std::shared_ptr<Layer> base;
    std::shared_ptr<Layer> overlay;
};

TEST_F(LayerTest, AnEmptyRecordReadsTheDefaults) {
    // Each getter is called through a const reference, so each one must work on a const layer.
    const Layer& layer = *base;
    EXPECT_EQ(layer.state(), LayerState{});
    EXPECT_EQ(layer.kind(), LayerKind::blank);
    EXPECT_EQ(layer.layout(), LayerLayout::fillSpace);
    EXPECT_EQ(layer.alpha(), 1.0);
    EXPECT_EQ(layer.volume(), 1.0f);
    EXPECT_EQ(layer.rate(), 1.0f);
    EXPECT_TRUE(layer.keepStreamAlive());
    EXPECT_FALSE(layer.proximityBlackout());
    EXPECT_EQ(layer.end(), LayerEnding::loop);
    EXPECT_TRUE(layer.loop());
    EXPECT_FALSE(layer.isVisible("P"));
    EXPECT_EQ(layer.rectBox(), LayerRect::defaultValue());
    EXPECT_EQ(layer.skewBox(), LayerPlane::defaultValue());
    EXPECT_EQ(layer.fillMode(), Inheritable<FillMode>{});
    EXPECT_EQ(layer.orientation(), 1);
    EXPECT_EQ(layer.saturation(), 1.0);
    EXPECT_EQ(layer.contrast(), 1.0);
    EXPECT_EQ(layer.blurType(), BlurType::no);
    EXPECT_EQ(layer.blurBorder(), BlurBorder::stretch);
    EXPECT_EQ(layer.gamma(), GammaCurve::identity());
    EXPECT_EQ(layer.play(), LayerPlaybackDirection::forward);
    EXPECT_EQ(layer.hide(), LayerHiding::rewind);
    // Reading a default writes nothing.
    EXPECT_EQ(layer.state(), LayerState{});
}

TEST_F(LayerTest, RateAndVolumeOutsideTheirRange) {
    struct Case {
        std::optional<float> stored;
        float rate;
        float volume;
    };
    // Each case stores one value in both rate and volume. A stored -2 reads as rate 1 and volume
    // 0, and 3 reads as rate 3 and volume 1. A stored 0 reads as 0 for both, and 0.5 reads back
    // unchanged.
    for (const auto& test : {Case{-2.0f, 1.0f, 0.0f}, Case{3.0f, 3.0f, 1.0f}, Case{-1.0f, 1.0f, 0.0f},
                             Case{0.0f, 0.0f, 0.0f}, Case{0.5f, 0.5f, 0.5f}}) {
        base->modifyNew([&](LayerState& change) {
            change.rate = test.stored;
            change.volume = test.stored;
        });
        // Every case has a stored value, so dereferencing it to label a failure is fine.
        EXPECT_EQ(base->rate(), test.rate) << *test.stored;
        EXPECT_EQ(base->volume(), test.volume) << *test.stored;
    }
}

TEST_F(LayerTest, GoingToTheNextSlideLoopsOnAnOverlay) {
    // Both layers get the same ending, but only the base layer keeps it: the overlay reads it as
    // loop.
    for (auto* layer : {base.get(), overlay.get()})
        layer->modifyNew([](LayerState& change) { change.end = LayerEnding::goNextSlide; });
    EXPECT_EQ(base->end(), LayerEnding::goNextSlide);
    EXPECT_FALSE(base->loop());
    EXPECT_EQ(overlay->end(), LayerEnding::loop);
    EXPECT_TRUE(overlay->loop());
}

TEST_F(LayerTest, FileNameOnlyForFileKinds) {
    base->modifyNew([](LayerState& change) {
        change.kind = LayerKind::videoStream;
        change.media = "http://host/stream.m3u8";
    });
    EXPECT_FALSE(base->mediaFileName());
    // Only the kind changes here, so the stream address set above is still the media and is now
    // returned as a file name.
    base->modifyNew([](LayerState& change) { change.kind = LayerKind::imageFile; });
    EXPECT_EQ(base->mediaFileName(), "http://host/stream.m3u8");
}

TEST_F(LayerTest, VisibilityPerPlayerUndoesThroughTheDocument) {
    base->setVisible(true, "P1");
    // visibleOn lists only the player that was set, and a player missing from it reads as not
    // visible.
    EXPECT_EQ(base->state().visibleOn, (IdentifierMap<bool>{{"P1", true}}));
    EXPECT_FALSE(base->isVisible("P2"));
    EXPECT_EQ(composition->state().slide->at("S").base->at("B").visibleOn->at("P1"), true);
    // The test later expects these two edits to come back as two undo steps, and this main-queue
    // turn runs between them. The first undo reverts the overlay's edit and the second reverts the
    // base layer's.
    main.queue.runOneTurn();
    overlay->setVisible(true, "P2");

    documentUndo->undo();
    EXPECT_FALSE(overlay->isVisible("P2"));
    documentUndo->undo();
    EXPECT_FALSE(base->isVisible("P1"));
    documentUndo->redo();
    EXPECT_TRUE(base->isVisible("P1"));
}

TEST_F(LayerTest, MediaURLComesFromTheMediaStore) {
    overlay->modifyNew([](LayerState& change) {
        change.kind = LayerKind::imageFile;
        change.media = "still.png";
    });
    media->failures["still.png"] = {"The download failed."};
    // With only a failure on record, the fetch returns nothing and loadError gives back the
    // store's message.
    EXPECT_FALSE(overlay->mediaURL());
    EXPECT_EQ(overlay->loadError(), MediaResolver::LoadError{"The download failed."});

    media->available["still.png"] = std::filesystem::path("/staging/still.png");
    EXPECT_EQ(overlay->mediaURL(), MediaResolver::Location(std::filesystem::path("/staging/still.png")));
    // The failures entry is still there, yet loadError reads empty once the fetch succeeds.
    EXPECT_FALSE(overlay->loadError());

    // Kinds without a media file or stream ask nothing.
    const int fetches = media->fetches;
    for (LayerKind kind : {LayerKind::videoNDI, LayerKind::videoCapture, LayerKind::blank, LayerKind::info}) {
        overlay->modifyNew([&](LayerState& change) { change.kind = kind; });
        EXPECT_FALSE(overlay->mediaURL());
    }
    EXPECT_EQ(media->fetches, fetches);
}

TEST_F(LayerTest, ALayerWithoutItsCompositionHasNoMedia) {
    base->modifyNew([](LayerState& change) {
        change.kind = LayerKind::videoFile;
        change.media = "clip.mov";
    });
    media->available["clip.mov"] = std::filesystem::path("/staging/clip.mov");
    // After these resets the test's pointer is the only one it still holds to the layer. clip.mov
    // is available, yet mediaURL and makeAsset both come back empty.
    composition.reset();
    slide.reset();
    EXPECT_FALSE(base->mediaURL());
    EXPECT_FALSE(base->makeAsset());
    // Its edits write nowhere.
    base->modifyNew([](LayerState& change) { change.alpha = 0.5; });
    // The edit is still kept on the layer itself.
    EXPECT_EQ(base->alpha(), 0.5);
}

} // namespace
} // namespace tandrel
