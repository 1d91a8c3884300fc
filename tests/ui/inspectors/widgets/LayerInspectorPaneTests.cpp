// The layer inspector in a document window: it shows the compositor's first selected layer and
// follows its changes; its pop-ups try the highlighted item on the layer while the pane keeps the
// selection it opened with, and a chosen item is one undo step; rows hide by layout and kind.

#include "ui/inspectors/LayerInspectorPane.h"

#include "model/Layer.h"
#include "model/foundation/CoalescingTask.h"
#include "model/foundation/NotificationCenter.h"
#include "support/WindowTesting.h"
#include "ui/controls/TaggedPopUpButton.h"
#include "ui/controls/ValueEditor.h"
#include "ui/inspectors/ItemInspectorPane.h"
#include "ui/window/DocumentPanes.h"
#include "ui/window/WindowFixture.h"

#include <QLineEdit>
#include <QTest>

#include <functional>

namespace tandrel::test {
namespace {

class LayerInspectorPaneTest : public WindowTest {
protected:
    LayerInspectorPaneTest() {
        installInspectorPanes(*window->inspector().container(InspectorPane::layer),
                              *window->inspector().container(InspectorPane::item));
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
    EXPECT_TRUE(control<QWidget>("trimRow")->isHidden());
    EXPECT_FALSE(control<QWidget>("fillModePopUpRow")->isHidden());

    overlay->modifyNew([](LayerState& s) {
        s.layout = LayerLayout::skewBox;
        s.alpha = 0.25;
    });
    // (A folded section hides its rows as a whole: each row's own flag is what the layer decides.)
    EXPECT_TRUE(control<QWidget>("fillModePopUpRow")->isHidden());
    EXPECT_EQ(control<ValueEditor>("opacityEditor")->doubleValue(), 0.25);
    EXPECT_EQ(control<TaggedPopUpButton>("layoutPopUp")->selectedTag(), int(LayerLayout::skewBox));
}

TEST_F(LayerInspectorPaneTest, ANameBeingTypedGoesToItsLayerAndACompoundEditRedrawsOnceAtItsEnd) {
    auto composition = document->scene()->groups()[0]->composition();
    composition->insertOverlayLayer("P", LayerState{.name = "Title"}, 1, nullptr);
    auto other = composition->overlayLayers().at("P");
    select({overlay});
    auto* name = control<QLineEdit>("nameTextField");
    name->setText(QStringLiteral("Logo 2"));
    name->setModified(true);
    select({other});
    EXPECT_EQ(overlay->name(), "Logo 2");
    EXPECT_EQ(name->text(), "Title");
    // A value being typed goes to its layer too: the pane stays on that layer, whatever the show
    // selects meanwhile, until Return; then it follows the selection.
    auto* opacity = control<ValueEditor>("opacityEditor")->valueField();
    opacity->selectAll();
    QTest::keyClicks(opacity, QStringLiteral("0."));
    select({overlay});
    EXPECT_EQ(pane->layer(), other);
    QTest::keyClicks(opacity, QStringLiteral("3"));
    QTest::keyClick(opacity, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(other->alpha(), 0.3);
    EXPECT_DOUBLE_EQ(overlay->alpha(), 1.0);
    EXPECT_EQ(pane->layer(), overlay);
    EXPECT_EQ(opacity->text(), "1");
    other->modifyNew([](LayerState& s) { s.alpha = 1.0; });
    select({other});

    beginCoalescing();
    other->modifyNew([](LayerState& s) { s.alpha = 0.5; });
    EXPECT_EQ(control<ValueEditor>("opacityEditor")->doubleValue(), 1.0);
    endCoalescing();
    EXPECT_EQ(control<ValueEditor>("opacityEditor")->doubleValue(), 0.5);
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

TEST_F(LayerInspectorPaneTest, BoxFieldsAndTheGammaPanelWriteOnlyWhatTheOperatorTypes) {
    GammaCurve curve;
    curve.master.white = 0.8f;
    overlay->modifyNew([&](LayerState& s) {
        s.layout = LayerLayout::rectBox;
        s.gamma = curve;
    });
    select({overlay});
    auto undo = document->undoManager();
    EXPECT_FALSE(undo->canUndo()) << "loading the layer into the controls wrote something";
    EXPECT_FALSE(control<QWidget>("rectBoxEditor")->isHidden());
    EXPECT_TRUE(control<QWidget>("skewBoxEditor")->isHidden());

    // The screen's canvas is 1920 x 1080: the default box is a 540-point square in the middle.
    auto* x = control<QLineEdit>("rectBoxX");
    EXPECT_EQ(x->text(), "690");
    x->setText(QStringLiteral("0"));
    emit x->editingFinished();
    EXPECT_EQ(overlay->rectBox().canvasFrame(CanvasSize{1920, 1080})[0], 0);
    EXPECT_EQ(undo->undoActionName(), "Change Layer Box");
    undo->undo();

    auto* white = control<QLineEdit>("masterValueField");
    ASSERT_NE(white, nullptr);
    white->setText(QStringLiteral("0.5"));
    emit white->editingFinished();
    EXPECT_NE(overlay->gamma(), curve);
    undo->undo();
    EXPECT_EQ(overlay->gamma(), curve);
}

// A refresh of the layer a value is typed for (the show changes another of its settings) leaves the
// typing as it is, in a field of each kind of control; Return takes the whole of it.
TEST_F(LayerInspectorPaneTest, AValueBeingTypedOutlivesARefreshOfItsLayer) {
    overlay->modifyNew([](LayerState& s) { s.layout = LayerLayout::rectBox; });
    select({overlay});
    struct Case {
        const char* field;
        const char* typedBefore;
        const char* typedAfter;
        std::function<double()> taken;
        double expected;
    };
    const Case cases[] = {
        {"opacityEditorField", "0.", "4", [&] { return overlay->alpha(); }, 0.4},
        {"rectBoxX", "1", "2",
         [&] {
             return overlay->rectBox().canvasFrame(CanvasSize{1920, 1080})[0];
         },
         12},
        {"masterValueField", "0.", "7", [&] { return double(overlay->gamma().master.white); }, 0.7},
    };
    double radius = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        auto* field = control<QLineEdit>(c.field);
        ASSERT_NE(field, nullptr);
        field->selectAll();
        QTest::keyClicks(field, QLatin1String(c.typedBefore));
        overlay->modifyNew([&](LayerState& s) { s.blurRadius = radius += 0.001; });
        EXPECT_EQ(field->text(), QLatin1String(c.typedBefore));
        QTest::keyClicks(field, QLatin1String(c.typedAfter));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_NEAR(c.taken(), c.expected, 1e-6);
    }
}

} // namespace
} // namespace tandrel::test
