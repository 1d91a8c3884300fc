// The item inspector in a document window: it follows the compositor's selected item, shows the
// no-selection view without one, and renames a slide from its name field in one undo step; typing
// holds it on its item until the operator commits or leaves it.

#include "ui/inspectors/ItemInspectorPane.h"

#include "model/foundation/NotificationCenter.h"
#include "support/WindowTesting.h"
#include "ui/controls/ListOutlineView.h"
#include "ui/controls/SymbolIcons.h"
#include "ui/window/DocumentPanes.h"
#include "ui/window/WindowFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace tandrel::test {
namespace {

class ItemInspectorPaneTest : public WindowTest {
protected:
    ItemInspectorPaneTest() {
        installInspectorPanes(*window->inspector().container(InspectorPane::layer),
                              *window->inspector().container(InspectorPane::item));
        pane = window->inspector().findChild<ItemInspectorPane*>(QStringLiteral("itemInspector"));
        window->setDocument(document);
        slide = document->scene()->groups()[0]->composition()->insertSlide("S1", {}, 0, nullptr);
        slide->setName("Opening");
    }

    void select(std::shared_ptr<Item> item) {
        compositors.back()->selected = {std::move(item)};
        NotificationCenter::defaultCenter().post(WindowCompositor::currentItemDidChangeNotification,
                                                 compositors.back().get());
    }

    std::unique_ptr<SceneDocumentWindowController> window = makeWindow();
    std::shared_ptr<SceneDocument> document = makeDocument(1, 1);
    ItemInspectorPane* pane = nullptr;
    std::shared_ptr<Slide> slide;
};

TEST_F(ItemInspectorPaneTest, WithoutSelectionItShowsTheNoSelectionView) {
    ASSERT_NE(pane, nullptr);
    // The window hands the pane its document, whose selected player it follows.
    ASSERT_NE(document->selectedPlayer(), nullptr);
    EXPECT_EQ(pane->player(), document->selectedPlayer());
    EXPECT_EQ(pane->compositor(), compositors.back());
    EXPECT_TRUE(pane->findChild<QLabel*>(QStringLiteral("noSelectionView"))->isVisibleTo(pane));
    EXPECT_EQ(pane->findChild<QLabel*>(QStringLiteral("infoSectionHeader"))->text(), "INFO");
    EXPECT_FALSE(pane->nameField()->isEnabled());
    EXPECT_EQ(pane->nameField()->text(), "--");
    EXPECT_TRUE(pane->findChild<QLabel*>(QStringLiteral("iconView"))->pixmap().isNull());
}

TEST_F(ItemInspectorPaneTest, ASlideIsRenamedFromItsFieldInOneUndoStep) {
    select(slide);
    EXPECT_EQ(pane->findChild<QLabel*>(QStringLiteral("infoSectionHeader"))->text(), "SLIDE INFO");
    EXPECT_EQ(pane->findChild<QLabel*>(QStringLiteral("detailsLabel"))->text(), "S1");
    EXPECT_FALSE(pane->findChild<QWidget*>(QStringLiteral("quickKeyRow"))->isVisibleTo(pane));
    EXPECT_EQ(pane->nameField()->text(), "Opening");
    EXPECT_FALSE(pane->findChild<QLabel*>(QStringLiteral("iconView"))->pixmap().isNull());
    for (const char* symbol : {"play.rectangle", "sparkle", "questionmark"}) // slide, cue mark, other
        EXPECT_TRUE(hasSymbol(symbol)) << symbol;

    auto undo = document->undoManager();
    undo->removeAllActions();
    pane->nameField()->setText(QStringLiteral(""));
    QTest::keyClick(pane->nameField(), Qt::Key_Return);
    EXPECT_EQ(pane->nameField()->text(), "Opening");
    EXPECT_FALSE(undo->canUndo());

    pane->nameField()->setText(QStringLiteral("Finale"));
    QTest::keyClick(pane->nameField(), Qt::Key_Return);
    EXPECT_EQ(slide->name(), "Finale");
    undo->undo();
    EXPECT_EQ(slide->name(), "Opening");
    EXPECT_TRUE(eventuallyInQtEvents([&] { return pane->nameField()->text() == "Opening"; }));
    EXPECT_FALSE(undo->canUndo());
}

// A name being typed goes to the item it was typed for, whatever moves the selection meanwhile (a cue
// performed from the remote): the field stays on that item until Return or until the operator leaves
// it, and a change of that item's state leaves the typing as it is.
TEST_F(ItemInspectorPaneTest, ANameBeingTypedGoesToTheItemItWasTypedFor) {
    auto composition = document->scene()->groups()[0]->composition();
    auto second = composition->insertSlide("S2", {}, 1, nullptr);
    second->setName("Second");
    document->undoManager()->removeAllActions();
    select(slide);
    auto* name = pane->nameField();
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Fin"));
    slide->modifyNew([](SlideState& state) { state.baseSelection = SlideState::BaseSelection{}; });
    EXPECT_EQ(name->text(), "Fin") << "the item's change kept the typing";

    select(second);
    EXPECT_EQ(name->text(), "Fin");
    EXPECT_EQ(pane->item(), slide) << "the pane left the item mid-word";
    QTest::keyClicks(name, QStringLiteral("ale"));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(slide->name(), "Finale");
    EXPECT_EQ(second->name(), "Second");
    EXPECT_EQ(name->text(), "Second") << "once committed, the pane follows the selection";

    // Leaving the field, with nothing selected meanwhile, renames the item typed for.
    QTest::keyClicks(name, QStringLiteral(" Act"));
    select(nullptr);
    EXPECT_EQ(second->name(), "Second");
    emit name->editingFinished();
    EXPECT_EQ(slide->name(), "Finale");
    EXPECT_EQ(second->name(), "Second Act");
    EXPECT_EQ(name->text(), "--");
    document->undoManager()->undo();
    document->undoManager()->undo();
    EXPECT_EQ(slide->name(), "Opening") << "each name was one step";
    EXPECT_EQ(second->name(), "Second");
}

// A field that never tells the end of its typing (its signals held back here) holds the pane and
// the window no longer than the focus stays in the pane.
TEST_F(ItemInspectorPaneTest, TheFocusLeavingThePaneEndsTheHoldOfItsTyping) {
    auto second = document->scene()->groups()[0]->composition()->insertSlide("S2", {}, 1, nullptr);
    window->showInspector(InspectorPane::item);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    select(slide);
    auto* name = pane->nameField();
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Fin"));
    select(second);
    ASSERT_EQ(pane->item(), slide);
    name->blockSignals(true);
    window->slideList().outlineView()->setFocus();
    name->blockSignals(false);
    EXPECT_EQ(pane->item(), second);
    window->showInspector(InspectorPane::layer);
    EXPECT_FALSE(window->inspector().container(InspectorPane::layer)->isHidden()) << "the window is held";
}

} // namespace
} // namespace tandrel::test
