// The layer inspector in a document window: it shows the compositor's first selected layer and
// follows its changes; its pop-ups try the highlighted item on the layer while the pane keeps the
// selection it opened with, and a chosen item is one undo step; rows hide by layout and kind.

#include "ui/inspectors/LayerInspectorPane.h"

#include "model/Layer.h"
#include "model/foundation/NotificationCenter.h"
#include "support/WindowTesting.h"
#include "ui/inspectors/ItemInspectorPane.h"
#include "ui/inspectors/TaggedPopUpButton.h"
#include "ui/inspectors/ValueEditor.h"
#include "ui/window/DocumentPanes.h"
#include "ui/window/WindowFixture.h"

#include <QLineEdit>
#include <QTest>

namespace tandrel::test {
namespace {

class LayerInspectorPaneTest : public WindowTest {
protected:
    LayerInspectorPaneTest() {
        installInspectorPanes(window->inspector());
        pane = window->inspector().findChild<LayerInspectorPane*>(QStringLiteral("layerInspector"));
        window->setDocument(document);
        auto composition = document->scene()->groups()[0]->composition();
        composition->insertOverlayLayer("O", LayerState{.name = "Logo", .kind = LayerKind::imageFile}, 0,
                                        nullptr);
        overlay = composition->overlayLayers().at("O");
        document->undoManager()->removeAllActions();
    }

    void select(std::vector<std::shared_ptr<Layer>> layers) {
        compositors.back()->layers = std::move(layers);
        NotificationCenter::defaultCenter().post(WindowCompositor::currentLayerDidChangeNotification,
                                                 compositors.back().get());
    }
    template <class T> T* control(const char* role) const {
        return pane->findChild<T*>(QString::fromLatin1(role));
    }

    std::unique_ptr<SceneDocumentWindowController> window = makeWindow();
    std::shared_ptr<SceneDocument> document = makeDocument(1, 1);
    LayerInspectorPane* pane = nullptr;
    std::shared_ptr<Layer> overlay;
};

TEST_F(LayerInspectorPaneTest, ShowsTheSelectedLayerAndFollowsItsChanges) {
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(control<QWidget>("noSelectionView")->isVisibleTo(pane));
    EXPECT_FALSE(control<QWidget>("stackView")->isVisibleTo(pane));
    EXPECT_EQ(control<QLineEdit>("nameTextField")->text(), "--");

    select({overlay});
    EXPECT_TRUE(control<QWidget>("stackView")->isVisibleTo(pane));
    EXPECT_EQ(control<QLineEdit>("nameTextField")->text(), "Logo");
    EXPECT_EQ(control<QLabel>("kindLabel")->text(), "Image");
    EXPECT_FALSE(control<QWidget>("trimRow")->isVisibleTo(pane));

    overlay->modifyNew([](LayerState& s) {
        s.layout = LayerLayout::skewBox;
        s.alpha = 0.25;
    });
    EXPECT_FALSE(control<QWidget>("fillModePopUpRow")->isVisibleTo(pane));
    EXPECT_EQ(control<ValueEditor>("opacityEditor")->doubleValue(), 0.25);
    EXPECT_EQ(control<TaggedPopUpButton>("layoutPopUp")->selectedTag(), int(LayerLayout::skewBox));
}

TEST_F(LayerInspectorPaneTest, APopUpPreviewsWithoutRedrawingAndAChoiceIsOneStep) {
    select({overlay});
    auto* blending = control<TaggedPopUpButton>("blendingPopUp");
    auto undo = document->undoManager();
    emit blending->menuWillOpen();
    emit blending->itemHighlighted(int(LayerBlending::multiply));
    EXPECT_EQ(overlay->blend(), LayerBlending::multiply);
    EXPECT_EQ(blending->selectedTag(), int(LayerBlending::normal)); // the pane did not redraw
    emit blending->menuDidClose();
    EXPECT_EQ(overlay->blend(), LayerBlending::normal);
    EXPECT_FALSE(undo->canUndo());

    emit blending->tagChosen(int(LayerBlending::screen));
    EXPECT_EQ(overlay->blend(), LayerBlending::screen);
    EXPECT_EQ(blending->selectedTag(), int(LayerBlending::screen));
    EXPECT_EQ(undo->undoActionName(), "Change Blending Mode");
    undo->undo();
    EXPECT_EQ(blending->selectedTag(), int(LayerBlending::normal));
}

} // namespace
} // namespace tandrel::test
