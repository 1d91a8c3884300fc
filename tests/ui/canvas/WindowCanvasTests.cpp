// Canvas editing installed on a document window playing a real compositor: a click where no box
// lies selects the slide's base layer and shows the layer inspector; Delete on the canvas removes
// the selected overlay with undo.
#include "engine/playback/Compositor.h"
#include "ui/canvas/CanvasView.h"
#include "ui/canvas/PreviewCanvas.h"
#include "ui/editing/PlaybackCompositor.h"
#include "ui/preview/PlaybackPreview.h"
#include "ui/window/DocumentPanes.h"
#include "ui/window/WindowFixture.h"

#include <QApplication>
#include <QTest>

namespace tandrel::test {
namespace {

// Builds one slide, S1, with a blank base layer Ground and one overlay A shown on S1, then shows
// the window. Members are set up in declaration order before the constructor body runs: the
// document, then the window, then the canvas installed on that window. The compositor is read
// last.
class WindowCanvasTest : public WindowTest {
protected:
    WindowCanvasTest() {
        auto& scene = *document->scene();
        auto composition = scene.groups().front()->composition();
        auto slide = composition->insertSlide("S1", SlideState{}, 0, nullptr);
        slide->insertBaseLayer(std::string("Ground"), LayerState{.kind = LayerKind::blank}, 0, nullptr);
        // A's box runs from -0.3 to 0.3 on each side, so the click at (3,3) in the first test is
        // meant to fall beside it, on the canvas alone.
        composition->insertOverlayLayer("A",
                                        LayerState{.visibleOn = IdentifierMap<bool>{{"S1", true}},
                                                   .layout = LayerLayout::rectBox,
                                                   .rectBox = LayerRect{-0.3, -0.3, 0.3, 0.3},
                                                   .kind = LayerKind::blank},
                                        0, nullptr);
        window->setDocument(document);
        window->resize(1200, 700);
        window->show();
        // Lets the shown window handle its pending events before the preview's compositor is read.
        // Each test still asserts that the compositor is set.
        QApplication::processEvents();
        compositor = window->preview().playback().compositor();
    }
    // Takes the document off the window before the members are destroyed.
    ~WindowCanvasTest() override { window->setDocument(nullptr); }

    std::shared_ptr<SceneDocument> document = makeDocument(1);
    std::unique_ptr<SceneDocumentWindowController> window =
        std::make_unique<SceneDocumentWindowController>(defaults, &current, PlaybackCompositor::factory());
    // Declared after the window, so it is installed on a window that already exists.
    CanvasView& canvas = installCanvasEditing(*window);
    std::shared_ptr<Compositor> compositor;
};

TEST_F(WindowCanvasTest, AClickBesideEveryBoxSelectsTheBaseLayerAndShowsTheLayerInspector) {
    ASSERT_TRUE(compositor);
    // Starts on the player pane so the switch to the layer pane can be seen.
    window->showInspector(InspectorPane::player);
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_EQ(compositor->selectedLayers().size(), 1u);
    EXPECT_EQ(compositor->selectedLayers().front(), compositor->currentSlide()->baseLayer("Ground"));
    EXPECT_FALSE(window->inspector().container(InspectorPane::layer)->isHidden());
    EXPECT_TRUE(window->inspector().container(InspectorPane::player)->isHidden());
}

TEST_F(WindowCanvasTest, DeleteRemovesTheSelectedOverlayWithUndo) {
    ASSERT_TRUE(compositor);
    auto composition = compositor->composition();
    // Selects A through the compositor, so Delete acts on an overlay rather than the base layer.
    compositor->setSelectedLayers({composition->overlayLayers().at("A")});
    canvas.setFocus();
    QTest::keyClick(&canvas, Qt::Key_Delete);
    EXPECT_FALSE(composition->overlayLayers().contains("A"));
    // The deletion's undo is registered on the document's undo manager, so undoing there brings A
    // back.
    document->undoManager()->undo();
    EXPECT_TRUE(composition->overlayLayers().contains("A"));
}

} // namespace
} // namespace tandrel::test
