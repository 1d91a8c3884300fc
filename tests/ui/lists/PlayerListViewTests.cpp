// The player list's view on the offscreen platform: the rows a context click addresses, groups
// expanded after every reload, the selection mirrored both ways with the document, copy and paste
// through the clipboard, and where a drag over a row proposes to drop.
#include "PlayerListFixture.h"

#include "ui/lists/PlayerListView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QMimeData>
#include <gtest/gtest.h>

namespace tandrel::test {
namespace {

class PlayerListViewTest : public PlayerListTest {
protected:
    void show(const SceneTree& tree) {
        host.document = makeDocument(tree);
        view.resize(400, 600);
        view.sceneDocumentDidChange();
        view.show();
    }
    QModelIndex row(int group, int player = -1) const {
        const QModelIndex groupIndex = model.index(group, 0);
        return player < 0 ? groupIndex : model.index(player, 0, groupIndex);
    }
    void select(std::initializer_list<QModelIndex> rows) {
        view.selectionModel()->clearSelection();
        for (const QModelIndex& index : rows)
            view.selectionModel()->select(index, QItemSelectionModel::Select);
    }
    // Opens the context menu on `index` as a right click does; the menu up, which has no loop of its own.
    QWidget* openMenuOn(const QModelIndex& index) {
        const QPoint at = view.visualRect(index).center();
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(view.viewport(), &menu);
        return QApplication::activePopupWidget();
    }
    // Opens the context menu on `index` and chooses `command` from it: a click on an item hides the
    // menu, then triggers the item.
    void chooseFromMenuOn(const QModelIndex& index, PlayerListCommand command) {
        QWidget* popup = openMenuOn(index);
        ASSERT_NE(popup, nullptr);
        popup->close();
        view.action(command)->trigger();
        QCoreApplication::processEvents();
    }

    PlayerListView view{model, host};
};

TEST_F(PlayerListViewTest, AContextClickActsOnTheClickedRowOrTheSelection) {
    show({{"Stage", "A", "B"}, {"Hall", "C"}});
    select({row(0, 0), row(0, 1)});
    EXPECT_EQ(view.targets(row(1, 0)), (PlayerItems{player(1, 0)})) << "outside the selection: that row";
    EXPECT_EQ(view.targets(row(0, 1)), (PlayerItems{player(0, 0), player(0, 1)}));
    EXPECT_EQ(view.targets(QModelIndex()), PlayerItems{}) << "the empty area: nothing";
    EXPECT_EQ(view.selectedItems(), (PlayerItems{player(0, 0), player(0, 1)}));

    view.validateActions(view.targets(QModelIndex()));
    EXPECT_FALSE(view.action(PlayerListCommand::remove)->isEnabled());
    EXPECT_FALSE(view.action(PlayerListCommand::detachPlayer)->isEnabled());
    EXPECT_TRUE(view.action(PlayerListCommand::revealInPlayerManager)->isEnabled());
    EXPECT_EQ(view.action(PlayerListCommand::revealInPlayerManager)->text(),
              QStringLiteral("Manage Players…"));
}

// Add Player… and Paste from a row's context menu place the new players by that row, as Delete from
// the same menu acts on it; from the menus they go by the document's selected player.
TEST_F(PlayerListViewTest, AddPlayerAndPasteFromARowsMenuGoByThatRow) {
    show({{"Stage", "A"}, {"Hall", "C"}});
    host.document->setSelectedPlayer(group(0));
    chooseFromMenuOn(row(1), PlayerListCommand::addPlayer);
    ASSERT_TRUE(host.picker.addRequest);
    EXPECT_EQ(host.picker.addRequest->selectedGroup, group(1)) << "the group clicked";
    chooseFromMenuOn(row(1, 0), PlayerListCommand::addPlayer);
    EXPECT_EQ(host.picker.addRequest->selectedGroup, group(1)) << "the clicked player's group";
    view.perform(PlayerListCommand::addPlayer, view.selectedItems());
    EXPECT_EQ(host.picker.addRequest->selectedGroup, group(0)) << "the selected group";

    view.perform(PlayerListCommand::copy, {player(0, 0)});
    chooseFromMenuOn(row(1, 0), PlayerListCommand::paste);
    EXPECT_EQ(sceneTree(scene()), (SceneTree{{"Stage", "A"}, {"Hall", "C", "A"}}))
        << "after the player clicked";
    EXPECT_EQ(host.document->selectedPlayer(), group(0));
}

// A right click on another row while a row's menu is up closes that menu and opens its own: the
// first menu's end, which comes later, leaves the second one's row to its items.
TEST_F(PlayerListViewTest, AMenuOpenedOverAnotherGoesByItsOwnRow) {
    show({{"Stage", "A"}, {"Hall", "C"}});
    host.document->setSelectedPlayer(group(0));
    QWidget* first = openMenuOn(row(0, 0));
    ASSERT_NE(first, nullptr);
    first->close();
    QWidget* second = openMenuOn(row(1, 0));
    ASSERT_NE(second, nullptr);
    QCoreApplication::processEvents();
    second->close();
    view.action(PlayerListCommand::addPlayer)->trigger();
    QCoreApplication::processEvents();
    ASSERT_TRUE(host.picker.addRequest);
    EXPECT_EQ(host.picker.addRequest->selectedGroup, group(1)) << "not the second menu's row";
}

TEST_F(PlayerListViewTest, GroupsShowExpandedAfterEveryReload) {
    show({{"Stage", "A"}, {"Hall", "B"}});
    view.collapse(row(0));
    model.reload();
    EXPECT_TRUE(view.isExpanded(row(0)));
    EXPECT_TRUE(view.isExpanded(row(1)));
    view.controller().addGroup();
    EXPECT_TRUE(view.isExpanded(row(2)));
}

TEST_F(PlayerListViewTest, TheSelectionFollowsTheDocumentBothWays) {
    show({{"Stage", "A"}, {"Hall", "B"}});
    view.selectionModel()->setCurrentIndex(row(1), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(host.document->selectedPlayer(), group(1));
    EXPECT_EQ(host.inspectorShown, 1);

    host.document->setSelectedPlayer(player(0, 0));
    EXPECT_EQ(view.selectedItems(), (PlayerItems{player(0, 0)}));
    // A selection of several rows stays, the document following the current row.
    view.selectionModel()->select(row(1, 0), QItemSelectionModel::Select);
    EXPECT_EQ(view.selectedItems().size(), 2u);
}

TEST_F(PlayerListViewTest, CopyAndPasteGoThroughTheClipboard) {
    show({{"Stage", "A"}, {"Hall"}});
    select({row(0)});
    view.perform(PlayerListCommand::copy, view.selectedItems());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Stage"));
    view.perform(PlayerListCommand::paste, {});
    EXPECT_EQ(sceneTree(scene()), (SceneTree{{"Stage", "A"}, {"Stage copy"}, {"Hall"}}))
        << "after the selected group";

    // Another program's copy is text, never rows, whatever types it claims.
    auto* foreign = new QMimeData;
    auto rows = writePlayerRows({group(0)});
    for (const QString& format : rows->formats())
        foreign->setData(format, rows->data(format));
    QApplication::clipboard()->setMimeData(foreign);
    view.perform(PlayerListCommand::paste, {});
    EXPECT_EQ(scene().groups().size(), 3u);
}

TEST_F(PlayerListViewTest, ADragOverARowProposesAPlace) {
    show({{"Stage", "A", "B"}, {"Hall"}});
    const QRect group = view.visualRect(row(0));
    const QRect player = view.visualRect(row(0, 1));
    EXPECT_EQ(view.proposedPlace(QPoint(group.center().x(), group.top() + 1)), (DropPlace{{}, 0}));
    EXPECT_EQ(view.proposedPlace(group.center()), (DropPlace{{0}, -1}));
    EXPECT_EQ(view.proposedPlace(QPoint(group.center().x(), group.bottom() - 1)), (DropPlace{{0}, 0}));
    EXPECT_EQ(view.proposedPlace(QPoint(player.center().x(), player.top() + 2)), (DropPlace{{0, 1}, -1}));
    EXPECT_EQ(view.proposedPlace(QPoint(player.center().x(), player.bottom() - 2)), (DropPlace{{0}, 2}));
    EXPECT_EQ(view.proposedPlace(QPoint(10, 590)), DropPlace{});
}

TEST_F(PlayerListViewTest, RowsDroppedFromAnotherProgramAreRefused) {
    show({{"Stage", "A"}, {"Hall"}});
    // A drop event with no source widget comes from another program, whatever types it carries.
    auto data = writePlayerRows({group(0)});
    const QPoint at = view.visualRect(row(1)).center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &drop);
    EXPECT_EQ(sceneTree(scene()), (SceneTree{{"Stage", "A"}, {"Hall"}}));
}

} // namespace
} // namespace tandrel::test
