// The network player picker sheet: the add form offers the scene's groups and "New Group", chosen
// when nothing is preselected; the attach form hides the group choice; an empty directory shows
// the no-players note and leaves Add disabled.
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "support/ManualMainQueue.h"
#include "support/widgets/WidgetTestApplication.h"
#include "ui/playermanager/NetworkPlayerPickerSheet.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace tandrel {
namespace {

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

TEST_F(NetworkPlayerPickerSheetTest, AnEmptyDirectoryShowsTheNoteAndNothingToAdd) {
    NetworkPlayerPickerSheet sheet(directory, {});
    EXPECT_FALSE(sheet.noPlayersView()->isHidden());
    EXPECT_FALSE(sheet.addButton()->isEnabled());
    sheet.setAddButtonTitle(QStringLiteral("Attach"));
    EXPECT_EQ(sheet.windowTitle(), "Attach Player");
}

} // namespace
} // namespace tandrel
