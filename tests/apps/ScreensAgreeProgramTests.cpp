// The running controller (on a virtual X display, driven with xdotool) and a real headless player on
// loopback ports agree on the slide that plays whatever the operator does in the slide list:
// deleting the live slide sends the player to the slide the list then marks live, Ctrl+Z restores
// the slide and leaves the player where it is, and after a cue moved the group a click on the row it
// left sends the group back there. A right click on a row, and Delete from its menu, act on that
// row alone: the group stays on the slide it shows; digits typed after a click on the toolbar's
// inspector switch perform no cue until the list is clicked.
#include "LinkedPlayerProgram.h"

namespace {

using namespace tandrel::test;

constexpr const char* screensPlayerGuid = "ScreensAgreeNode";

// One group, its screen on the test's player, over S1, the cue "Go", S2, S3, S4.
QString makeFourSlideShow(const QString& folder) {
    tandrel::FakeMainThread mainThread;
    tandrel::setStagingArea((folder + QStringLiteral("/staging")).toStdString());
    auto document = tandrel::SceneDocument::make();
    auto& scene = *document->scene();
    scene.insertPlayer(linkedScreen(screensPlayerGuid), scene.groups().front(), false, nullptr);
    auto composition = scene.groups().front()->composition();
    composition->items().begin()->second->setName("S1");
    for (const char* slide : {"S2", "S3", "S4"})
        composition->insertSlide(slide, tandrel::SlideState{.name = slide}, composition->items().size(),
                                 nullptr);
    scene.insertCue("GoCue", "Go", 0, true, nullptr);
    composition->insertCueMark("GoCue", tandrel::CueMarkState{.name = "Go"}, 1, nullptr);
    return savePackage(*document, folder, QStringLiteral("Show"));
}

class ScreensAgreeProgram : public LinkedPlayerProgramTest {
protected:
    // The controller on the four-slide show, its player linked, once the list shows the show's rows.
    void startShow() {
        startLinked(makeFourSlideShow(folder.path()), screensPlayerGuid);
        ASSERT_TRUE(windowShown(QStringLiteral("Show"), window));
        ASSERT_TRUE(programsReach([&] { return widgets().rowCount(list) == 5; }));
    }

    QString window;
    const QString list = QStringLiteral("slideListOutline");
};

TEST_F(ScreensAgreeProgram, DeletingTheLiveSlideItsUndoAndARowLeftByACueMoveThePlayerWithTheList) {
    ASSERT_NO_FATAL_FAILURE(startShow());

    // Rows: S1, Go, S2, S3, S4. S3 live, then deleted: the list marks S4 live, now the third slide.
    ASSERT_TRUE(widgets().selectRow(list, 3));
    ASSERT_TRUE(playerOn(2));
    pressKeys(window, QStringLiteral("Delete"));
    ASSERT_TRUE(programsReach([&] { return widgets().rowCount(list) == 4; })) << "nothing was deleted";
    EXPECT_TRUE(playerOn(2)) << "the screen did not follow the list to S4";

    // S1 chosen, then Ctrl+Z: S3 is back in the list; S1 stays live there and on the screen.
    ASSERT_TRUE(widgets().selectRow(list, 0));
    ASSERT_TRUE(playerOn(0));
    pressKeys(window, QStringLiteral("ctrl+z"));
    ASSERT_TRUE(programsReach([&] { return widgets().rowCount(list) == 5; })) << "nothing was undone";
    EXPECT_EQ(widgets().selectedRows(list), QStringLiteral("0")) << "the undo moved the show";
    EXPECT_TRUE(playerOn(0));

    // S1 chosen, the cue "Go" performed with its digit: S2 plays; a click on S1 takes the group back.
    ASSERT_TRUE(widgets().selectRow(list, 0));
    ASSERT_TRUE(playerOn(0));
    pressKeys(window, QStringLiteral("1"));
    ASSERT_TRUE(playerOn(1)) << "the cue was not performed";
    ASSERT_TRUE(widgets().selectRow(list, 0));
    EXPECT_TRUE(playerOn(0)) << "the row the cue left did not take the group back";
    saveScreen(QStringLiteral("screens-agree.png"));

    EXPECT_TRUE(quitController(first, window));
}

TEST_F(ScreensAgreeProgram, ARightClickAndTheInspectorsSwitchMoveNoScreen) {
    ASSERT_NO_FATAL_FAILURE(startShow());

    // Rows: S1, Go, S2, S3, S4. S1 live; S3 right-clicked, its menu left open, then its Delete.
    ASSERT_TRUE(widgets().selectRow(list, 0));
    ASSERT_TRUE(playerOn(0));
    ASSERT_TRUE(widgets().clickRow(list, 3, "3"));
    ASSERT_TRUE(programsReach([&] { return !widgets().menuItem(QStringLiteral("Delete")).isEmpty(); }));
    EXPECT_EQ(widgets().selectedRows(list), QStringLiteral("0")) << "the right click chose the row";
    ASSERT_TRUE(widgets().clickMenuItem(QStringLiteral("Delete")));
    ASSERT_TRUE(programsReach([&] { return widgets().rowCount(list) == 4; })) << "nothing was deleted";
    EXPECT_EQ(widgets().selectedRows(list), QStringLiteral("0")) << "the show moved";
    // The next slide from S1 is S2 (from S4, where the deleted live S3 would have left it, none).
    pressKeys(window, QStringLiteral("ctrl+Right"));
    EXPECT_TRUE(playerOn(1)) << "the show had moved";
    ASSERT_TRUE(widgets().selectRow(list, 0));
    ASSERT_TRUE(playerOn(0));

    // The inspector switched to its Slide pane, then the cue's digit and the next slide's key: the
    // digit performs no cue, so the screen goes from S1 to S2, not from S2 to S4.
    ASSERT_TRUE(widgets().clickItem(QStringLiteral("documentToolbar/inspector"), QStringLiteral("Slide")));
    xdotool({QStringLiteral("key"), QStringLiteral("1")});
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Right")});
    EXPECT_TRUE(playerOn(1)) << "the digit performed the cue";
    // A click on the list gives the digits back to the show.
    ASSERT_TRUE(widgets().selectRow(list, 0));
    ASSERT_TRUE(playerOn(0));
    pressKeys(window, QStringLiteral("1"));
    EXPECT_TRUE(playerOn(1)) << "the cue was not performed";
    saveScreen(QStringLiteral("right-click.png"));
    EXPECT_TRUE(quitController(first, window));
}

} // namespace
