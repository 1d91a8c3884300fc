// The layer list's widget on the offscreen platform: the space bar toggles the selected layer, the
// compositor's selection selects rows, a failed import shows its sheet and adds nothing (a still
// whose pixels fail once its decode ended), a row's toggle switched off on the shown base layer still
// shows on, and live thumbnails are kept and rendered only for the rows in view.
#include "LayerListFixture.h"

#include "engine/Frame.h"
#include "ui/controls/ListOutlineView.h"
#include "ui/lists/LayerCellDelegate.h"
#include "ui/lists/LayerCellState.h"
#include "ui/lists/LayerListView.h"
#include "ui/lists/RowThumbnails.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

namespace tandrel::test {
namespace {

// Counts every render in an int the fixture owns and returns a solid green image of the requested
// size. The fixture declares `renders` before `view`, so the counter outlives the renderer the
// view holds.
class CountingRenderer final : public ThumbnailRenderer {
public:
    explicit CountingRenderer(int& renders) : renders_(renders) {}
    QImage render(const Frame&, QSize size) override {
        ++renders_;
        QImage image(size, QImage::Format_RGBA8888_Premultiplied);
        image.fill(Qt::green);
        return image;
    }

private:
    int& renders_;
};

class LayerListViewTest : public LayerListTest {
protected:
    LayerListViewTest() {
        // The 300-pixel height fits only some rows. The thumbnail test relies on this to see fewer
        // than 30 live sources.
        view.resize(260, 300);
        view.thumbnails().setRenderer(std::make_unique<CountingRenderer>(renders));
    }
    // Same as preview, but binds the compositor to the view, which hands it on to its own
    // controller.
    void bind(std::shared_ptr<PlayerItem> item) {
        compositor = std::make_shared<FakeListCompositor>(std::move(item));
        compositor->goTo(slide);
        view.setCompositor(compositor);
    }
    void selectRow(const Layer& layer) {
        // ClearAndSelect leaves only this row selected, and the selection reaches the compositor's
        // selected layers.
        view.outlineView()->selectionModel()->select(view.model().indexOf(layer),
                                                     QItemSelectionModel::ClearAndSelect);
    }

    int renders = 0;
    LayerListView view;
};

// The overlay starts hidden, so the toggle action reads "Show Overlay". Pressing space in the
// outline view shows the layer. updateActions is called before each text check because the action
// texts are read after that call.
TEST_F(LayerListViewTest, TheSpaceBarTogglesAndTheMenuFollows) {
    auto overlay = addOverlay("O1");
    bind(screen(0));
    selectRow(*overlay);
    EXPECT_EQ(compositor->selectedLayers(), (Layers{overlay}));
    view.updateActions();
    EXPECT_EQ(view.action(LayerListCommand::toggleVisibility)->text(), "Show Overlay");
    QTest::keyClick(view.outlineView(), Qt::Key_Space);
    EXPECT_TRUE(view.controller().isShown(*overlay));
    view.updateActions();
    EXPECT_EQ(view.action(LayerListCommand::toggleVisibility)->text(), "Hide Overlay");
    EXPECT_FALSE(view.action(LayerListCommand::addVideoStream)->isEnabled()); // no media explorer yet
}

// Add Blank inserts right after the selected O1, at index 1. Delete then removes it and leaves O2
// selected.
TEST_F(LayerListViewTest, ANewLayersRowIsSelectedAndTheDeleteKeyRemovesIt) {
    auto first = addOverlay("O1");
    addOverlay("O2");
    bind(screen(0));
    selectRow(*first);
    view.perform(LayerListCommand::addBlank);
    QCoreApplication::processEvents(); // the row is selected once the reloads have settled
    ASSERT_EQ(view.selectedLayers().size(), 1u);
    auto blank = view.selectedLayers().front();
    EXPECT_EQ(blank->name(), "Blank");
    EXPECT_EQ(composition()->overlayLayers().nth(1)->second, blank); // right after the selected row

    QTest::keyClick(view.outlineView(), Qt::Key_Delete);
    EXPECT_EQ(composition()->overlayLayers().size(), 2u);
    EXPECT_EQ(view.selectedLayers(), (Layers{composition()->overlayLayers().at("O2")}));
}

TEST_F(LayerListViewTest, TheCompositorsSelectionSelectsRows) {
    addOverlay("O1");
    auto second = addOverlay("O2");
    bind(group);
    compositor->setSelectedLayers({second});
    EXPECT_EQ(view.selectedLayers(), (Layers{second}));
    // The one write is the test's own setSelectedLayers. Selecting the row in the view did not
    // write the selection back to the compositor.
    EXPECT_EQ(compositor->selectionWrites, 1); // not echoed back
}

// The middle file does not exist. The sheet names it, offers only OK, and none of the three files
// becomes a layer, not even the two readable ones.
TEST_F(LayerListViewTest, AFailedImportShowsItsSheetAndAddsNothing) {
    bind(screen(0));
    view.show();
    EXPECT_FALSE(
        view.importFiles({desktopPicture("One.png"), root.path() / "gone.png", desktopPicture("Three.png")},
                         {LayerSection::overlay, 0}));
    auto* sheet = qobject_cast<QMessageBox*>(view.importFailureSheet());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->text(), "Could not import document");
    EXPECT_TRUE(sheet->informativeText().contains("gone.png"));
    ASSERT_EQ(sheet->buttons().size(), 1);
    EXPECT_EQ(sheet->buttons().front()->text(), "OK");
    EXPECT_TRUE(composition()->overlayLayers().empty());
    sheet->close();
}

// A still's pixels decode off the main thread: the sheet telling they failed, or the row of one that
// decoded, comes once the decode ended.
TEST_F(LayerListViewTest, AStillWhosePixelsFailShowsItsSheetOnceItsDecodeEnded) {
    bind(screen(0));
    view.show();
    std::string noise = testing::pngPicture(Qt::red, 64, 64);
    // Overwrites the bytes after the IDAT tag with a pattern and keeps the last 16 bytes. The file
    // still starts as a PNG, but its picture data no longer decodes.
    for (std::size_t at = noise.find("IDAT") + 8; at < noise.size() - 16; ++at)
        noise[at] = char(at * 37);
    EXPECT_FALSE(view.importFiles({makeFile("Noise.png", noise)}, {LayerSection::overlay, 0}));
    EXPECT_EQ(view.importFailureSheet(), nullptr) << "told before the decode ended";
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return view.importFailureSheet() != nullptr; }));
    auto* sheet = qobject_cast<QMessageBox*>(view.importFailureSheet());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->informativeText().toStdString(),
              "The file \"Noise.png\" was not added: the picture cannot be decoded: its data is damaged.");
    EXPECT_TRUE(composition()->overlayLayers().empty());
    sheet->close();

    // importFiles returns false for a readable picture too, so the layer only shows up later, once
    // the main queue has run the end of its decode.
    EXPECT_FALSE(view.importFiles({desktopPicture("Red.png")}, {LayerSection::overlay, 0}));
    EXPECT_TRUE(eventually(mainThread.queue, [&] { return composition()->overlayLayers().size() == 1; }));
}

TEST_F(LayerListViewTest, AShownBaseLayersToggleClickedOffStillShowsOn) {
    auto base = addBase("B1");
    addBase("B2");
    bind(screen(0));
    view.show();
    const QModelIndex row = view.model().indexOf(*base);
    // Clicks the centre of the toggle drawn in B1's row. B1 is the first base layer and the one
    // screen 0 shows, and after the click it still shows on that screen with its toggle on.
    const QRect toggle = LayerCellDelegate::toggleRect(view.outlineView()->visualRect(row));
    QTest::mouseClick(view.outlineView()->viewport(), Qt::LeftButton, {}, toggle.center());
    EXPECT_EQ(slide->baseLayerForPlayer(screen(0)->identifier()), base);
    EXPECT_EQ(layerCellState(*base, view.controller()).toggle, true);
}

// Thirty blank overlays make the list taller than the view. The first refresh renders once per row
// in view. The second draws nothing, because blank rows have no new frame. Hiding the view drops
// every live source and stops the ticking.
TEST_F(LayerListViewTest, OnlyRowsInViewKeepLiveThumbnails) {
    for (int index = 0; index < 30; ++index)
        addOverlay("O" + std::to_string(index), LayerState{.kind = LayerKind::blank});
    bind(group);
    view.show();
    auto& thumbnails = view.thumbnails();
    const std::size_t inView = thumbnails.liveSourceCount();
    EXPECT_GT(inView, 0u);
    EXPECT_LT(inView, 30u);
    thumbnails.refresh(1);
    EXPECT_EQ(std::size_t(renders), inView);
    thumbnails.refresh(2); // blank rows have nothing new to draw
    EXPECT_EQ(std::size_t(renders), inView);
    view.hide();
    EXPECT_EQ(thumbnails.liveSourceCount(), 0u);
    EXPECT_FALSE(thumbnails.isTicking());
}

TEST_F(LayerListViewTest, CellsShowThePlayingIndicatorAndTheirFrame) {
    const std::string shownHere = slide->identifier();
    // visibleOn is keyed by slide identifier, so these three layers show on the bound slide, while
    // "Hidden" shows nowhere. Visible layers get a 2-point frame and hidden ones a 1-point frame.
    // The selected one is activeSelected, and only the videos show a play or pause symbol.
    auto video = addOverlay("Video", LayerState{.visibleOn = IdentifierMap<bool>{{shownHere, true}},
                                                .kind = LayerKind::videoFile});
    auto paused = addOverlay("Paused", LayerState{.visibleOn = IdentifierMap<bool>{{shownHere, true}},
                                                  .kind = LayerKind::videoFile,
                                                  .play = LayerPlaybackDirection::paused});
    auto image = addOverlay("Image", LayerState{.visibleOn = IdentifierMap<bool>{{shownHere, true}},
                                                .kind = LayerKind::imageFile});
    auto hidden = addOverlay("Hidden", LayerState{.kind = LayerKind::videoFile});
    bind(screen(0));
    compositor->setSelectedLayers({video});
    struct Case {
        std::shared_ptr<Layer> layer;
        std::string playing;
        LayerCellState::Frame frame;
        double width;
    };
    const Case cases[] = {
        {video, "play.fill", LayerCellState::Frame::activeSelected, 2},
        {paused, "pause.fill", LayerCellState::Frame::active, 2},
        {image, "", LayerCellState::Frame::active, 2},
        {hidden, "", LayerCellState::Frame::inactive, 1},
    };
    for (const Case& c : cases) {
        const LayerCellState state = layerCellState(*c.layer, view.controller());
        EXPECT_EQ(state.playingSymbol, c.playing) << c.layer->name();
        EXPECT_EQ(state.frame, c.frame) << c.layer->name();
        EXPECT_EQ(state.frameWidth(), c.width) << c.layer->name();
    }
    EXPECT_EQ(layerCellState(*image, view.controller()).kindSymbol, "photo");

    // Without a compositor there is no slide, so every toggle is off and disabled and every frame
    // is inactive.
    view.setCompositor(nullptr); // without compositor: no slide, toggles off and disabled
    const LayerCellState alone = layerCellState(*video, view.controller());
    EXPECT_FALSE(alone.toggleEnabled);
    EXPECT_EQ(alone.toggle, false);
    EXPECT_EQ(alone.frame, LayerCellState::Frame::inactive);
}

TEST(LayerKindSymbols, EachKindHasItsSymbol) {
    EXPECT_EQ(layerKindSymbolName(LayerKind::videoFile), "film");
    // Streams and NDI share the "network" symbol, while blank and info layers have no symbol.
    EXPECT_EQ(layerKindSymbolName(LayerKind::videoStream), "network");
    EXPECT_EQ(layerKindSymbolName(LayerKind::videoNDI), "network");
    EXPECT_EQ(layerKindSymbolName(LayerKind::videoCapture), "camera.aperture");
    EXPECT_EQ(layerKindSymbolName(LayerKind::imageFile), "photo");
    EXPECT_EQ(layerKindSymbolName(LayerKind::blank), "");
    EXPECT_EQ(layerKindSymbolName(LayerKind::info), "");
}

} // namespace
} // namespace tandrel::test
