// The running controller (on a virtual X display, driven with xdotool) and a real headless player on
// loopback ports agree on the slide that plays whatever the operator does in the slide list:
// deleting the live slide sends the player to the slide the list then marks live, Ctrl+Z restores
// the slide and the player to it, and after a cue moved the group a click on the row it left sends
// the group back there. A still dropped on the list, or a blank slide added, goes live; Ctrl+Z takes
// the player back to the slide it showed before, Ctrl+Shift+Z to the added slide again. A right click on a
// row, and Delete from its menu, act on that row alone: the group stays on the slide it shows; digits typed
// after a click on the toolbar's inspector switch perform no cue until the list is clicked.
#include "LinkedPlayerProgram.h"

#include <QImage>

namespace {

using namespace tandrel::test;

constexpr const char* screensPlayerGuid = "ScreensAgreeNode";

class ScreensAgreeProgram : public LinkedPlayerProgramTest {
protected:
    // The controller on the four-slide show, its player linked, once the list shows the show's rows.
    void startShow() {
        startLinked(makeCueMarkedShow(folder.path(), screensPlayerGuid), screensPlayerGuid);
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

    // S1 chosen, then Ctrl+Z: S3 is back in the list, and live again as it was before the delete.
    ASSERT_TRUE(widgets().selectRow(list, 0));
    ASSERT_TRUE(playerOn(0));
    pressKeys(window, QStringLiteral("ctrl+z"));
    ASSERT_TRUE(programsReach([&] { return widgets().rowCount(list) == 5; })) << "nothing was undone";
    EXPECT_TRUE(playerOn(2)) << "the undo left the screen off the restored slide";
    EXPECT_TRUE(programsReach([&] { return widgets().selectedRows(list) == QStringLiteral("3"); }))
        << "the list does not mark S3 live";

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

TEST_F(ScreensAgreeProgram, UndoingASlideAddedLiveTakesThePlayerBackAndRedoingToIt) {
    ASSERT_NO_FATAL_FAILURE(startShow());
    const QString still = folder.path() + QStringLiteral("/Still.png");
    QImage picture(64, 36, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(still));

    // Rows: S1, Go, S2, S3, S4. S1 live; a still dropped below the rows becomes the fifth slide and
    // plays; Ctrl+Z takes it away and the screen back to S1.
    ASSERT_TRUE(widgets().selectRow(list, 0));
    ASSERT_TRUE(playerOn(0));
    const QRect listArea = widgets().rect(list);
    ASSERT_TRUE(dropFiles({still}, QPoint(listArea.center().x(), listArea.bottom() - listArea.height() / 8),
                          widgets(), environment, [&] { return widgets().rowCount(list) == 6; }));
    ASSERT_TRUE(playerOn(4)) << "the dropped still did not go live";
    pressKeys(window, QStringLiteral("ctrl+z"));
    ASSERT_TRUE(programsReach([&] { return widgets().rowCount(list) == 5; })) << "nothing was undone";
    EXPECT_TRUE(playerOn(0)) << "the undo left the screen off S1";

    // S3 live; a blank slide added after it plays as the fourth; Ctrl+Z back to S3 (not to S4, its
    // neighbour), Ctrl+Shift+Z to the blank slide again.
    ASSERT_TRUE(widgets().selectRow(list, 3));
    ASSERT_TRUE(playerOn(2));
    ASSERT_TRUE(widgets().clickWidget(QStringLiteral("documentToolbar/add")));
    ASSERT_TRUE(widgets().clickMenuItem(QStringLiteral("Add Blank Slide")));
    ASSERT_TRUE(programsReach([&] { return widgets().rowCount(list) == 6; })) << "no slide was added";
    ASSERT_TRUE(playerOn(3)) << "the blank slide did not go live";
    pressKeys(window, QStringLiteral("ctrl+z"));
    ASSERT_TRUE(programsReach([&] { return widgets().rowCount(list) == 5; })) << "nothing was undone";
    EXPECT_TRUE(playerOn(2)) << "the undo left the screen off S3";
    pressKeys(window, QStringLiteral("ctrl+shift+z"));
    ASSERT_TRUE(programsReach([&] { return widgets().rowCount(list) == 6; })) << "nothing was redone";
    EXPECT_TRUE(playerOn(3)) << "the redo left the screen off the blank slide";
    EXPECT_TRUE(programsReach([&] { return widgets().selectedRows(list) == QStringLiteral("4"); }))
        << "the list does not mark the blank slide live";
    saveScreen(QStringLiteral("added-live-undone.png"));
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
