// The network player picker sheet: the add form offers the scene's groups and "New Group", chosen
// when nothing is preselected; the attach form hides the group choice; an empty directory shows
// the no-players note and leaves Add disabled; long names show whole in every column.
#include "GatewayEndpointFixture.h"
#include "PlayerTargets.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "support/ManualMainQueue.h"
#include "support/widgets/WidgetTestApplication.h"
#include "ui/playermanager/NetworkPlayerPickerSheet.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace tandrel {
namespace {

// Every sheet needs the widget application first. The test finds the added "Stage" group at
// groups()[1].
class NetworkPlayerPickerSheetTest : public ::testing::Test {
protected:
    NetworkPlayerPickerSheetTest() {
        widgetTestApplication();
        scene->addGroup("Stage", 1, true, nullptr);
    }

    FakeMainThread main;
    std::shared_ptr<Scene> scene = Scene::make(nullptr);
    std::shared_ptr<PlayerServerManager> directory = PlayerServerManager::make();
};

// Without groups the group section is hidden. Once groups are given and nothing is preselected,
// the pop-up shows "New Group" and selectedGroup returns null. A preselected group is shown and
// returned.
TEST_F(NetworkPlayerPickerSheetTest, TheGroupChoiceFallsBackToNewGroup) {
    NetworkPlayerPickerSheet sheet(directory, {});
    EXPECT_TRUE(sheet.findChild<QWidget*>(QStringLiteral("groupSection"))->isHidden());
    EXPECT_EQ(sheet.selectedGroup(), nullptr);

    sheet.setAvailableGroups(scene->groups(), nullptr);
    EXPECT_FALSE(sheet.findChild<QWidget*>(QStringLiteral("groupSection"))->isHidden());
    EXPECT_EQ(sheet.groupPopUp()->currentText(), "New Group");
    EXPECT_EQ(sheet.selectedGroup(), nullptr);

    sheet.setAvailableGroups(scene->groups(), scene->groups()[1]);
    EXPECT_EQ(sheet.groupPopUp()->currentText(), "Stage");
    EXPECT_EQ(sheet.selectedGroup(), scene->groups()[1]);
}

// With no players the note shows and Add stays disabled. Renaming the button to "Attach" also
// changes the window title to "Attach Player".
TEST_F(NetworkPlayerPickerSheetTest, AnEmptyDirectoryShowsTheNoteAndNothingToAdd) {
    NetworkPlayerPickerSheet sheet(directory, {});
    EXPECT_FALSE(sheet.noPlayersView()->isHidden());
    EXPECT_FALSE(sheet.addButton()->isEnabled());
    sheet.setAddButtonTitle(QStringLiteral("Attach"));
    EXPECT_EQ(sheet.windowTitle(), "Attach Player");
}

class PickerColumnsTest : public testing::GatewayEndpointTest {
protected:
    PickerColumnsTest() { widgetTestApplication(); }

    // Hands `node` to the directory as if it had announced itself.
    void announce(ServerNode node) {
        // The GUID is built from the node name, so each announced node gets its own.
        node.nodeInfo.guid = "guid-" + node.nodeInfo.name;
        directory->tandrelDidReceive(*endpoint, node.nodeInfo, node.server);
    }

    std::unique_ptr<GTandrel> endpoint = makeEndpoint(true);
    std::shared_ptr<PlayerServerManager> directory = PlayerServerManager::make();
};

// Two nodes with three screens give three rows. Each column must be at least as wide as its widest
// cell or its header, and all columns together must fit the viewport with no horizontal scroll
// bar.
TEST_F(PickerColumnsTest, LongNamesShowWholeInEveryColumn) {
    announce(pickerNode("Stage Centre Left Node",
                        {{"1", "stage-centre-left-upper"}, {"2", "stage-centre-left-lower"}}));
    announce(pickerNode("Lobby", {{"1", "lobby"}}));
    NetworkPlayerPickerSheet sheet(directory, {});
    sheet.show();
    // Pending events are handled first so that layout and column sizing are done before measuring.
    QCoreApplication::processEvents();

    QTreeWidget* table = sheet.table();
    // QTreeView declares sizeHintForColumn protected, so it is called through the
    // QAbstractItemView base, where it is public. The virtual call still reaches the tree's own
    // version.
    const QAbstractItemView& rows = *table;
    auto* header = table->header();
    ASSERT_EQ(table->topLevelItemCount(), 3);
    for (int column = 0; column < table->columnCount(); ++column) {
        const int needed = std::max(rows.sizeHintForColumn(column), header->sectionSizeHint(column));
        EXPECT_GE(header->sectionSize(column), needed) << "column " << column << " cuts its texts";
    }
    EXPECT_LE(header->length(), table->viewport()->width());
    EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
}

} // namespace
} // namespace tandrel
