// The item inspector in a document window: it follows the compositor's selected item, shows the
// no-selection view without one, and renames a slide from its name field in one undo step.

#include "ui/inspectors/ItemInspectorPane.h"

#include "model/foundation/NotificationCenter.h"
#include "support/WindowTesting.h"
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

} // namespace
} // namespace tandrel::test
