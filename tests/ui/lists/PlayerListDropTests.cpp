// Dragging, dropping, copying and pasting the player list's rows: where drops land, which are
// refused, their undo names, copies under new identifiers, rows from another document added (with
// their players and media) instead of moving rows of this one that share their identifiers, and
// the pasteboard form of the rows.
#include "PlayerListFixture.h"

#include "media/MediaContainer.h"
#include "model/Composition.h"
#include "model/foundation/SystemLog.h"
#include "support/Eventually.h"

#include <QMimeData>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <fstream>

namespace tandrel::test {
namespace {

// dragged round-trips rows through writePlayerRows and readPlayerRows, plan asks the controller's
// planner, and drop does both and then accepts the result, as a drag inside this list would.
class PlayerDropTest : public PlayerListTest {
protected:
    // The rows as a drag of them from this list carries them.
    PlayerRowsPayload dragged(const PlayerItems& rows) const {
        return readPlayerRows(*writePlayerRows(rows), PasteboardOrigin::thisProgram);
    }
    DropPlan plan(const PlayerRowsPayload& rows, DropPlace proposed, DragSource source = DragSource::thisList,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        // dropPayload turns the rows read back into what the planner takes, for the given source.
        return controller.planner().plan(proposed, controller.dropPayload(rows, source), modifiers, source);
    }
    bool drop(const PlayerItems& rows, DropPlace proposed, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        auto payload = dragged(rows);
        auto planned = plan(payload, proposed, DragSource::thisList, modifiers);
        // Returns whether the drop was accepted; the tests then read the scene to see where the
        // rows landed.
        return controller.acceptDrop(planned, std::move(payload), DragSource::thisList);
    }
};

// A DropPlace is a parent path (empty for the top level, {g} for a group, {g, p} for a player) and
// a row, where -1 means on that item rather than between rows; group B, index 1, is the one
// dragged.
TEST_F(PlayerDropTest, GroupsLandAtTheTopLevel) {
    open({{"A", "1"}, {"B", "2", "3"}, {"C"}});
    const auto middle = dragged({group(1)});
    struct Case {
        DropPlace proposed;
        DropOperation operation;
        DropPlace place;
    };
    const Case cases[] = {
        {{{}, 1}, DropOperation::none, {}}, // between the first and second group: no change
        {{{}, 2}, DropOperation::none, {}},
        {{{}, -1}, DropOperation::move, {{}, 3}},  // on the empty area: the end
        {{{0}, -1}, DropOperation::move, {{}, 0}}, // on a group: before it
        {{{0, 0}, -1}, DropOperation::none, {}},   // on a player: after its group, where it is
        {{{2}, 0}, DropOperation::move, {{}, 3}},  // between a group's players: after it
    };
    for (const Case& c : cases) {
        DropPlan planned = plan(middle, c.proposed);
        // The streamed parent depth and row identify the failing case.
        EXPECT_EQ(planned.operation, c.operation) << c.proposed.parent.size() << " " << c.proposed.row;
        // A refused drop has no place worth comparing, so places are checked only for moves.
        if (c.operation != DropOperation::none) {
            EXPECT_EQ(planned.place, c.place) << c.proposed.parent.size() << " " << c.proposed.row;
        }
    }
}

TEST_F(PlayerDropTest, MovingAGroupIsOneNamedStep) {
    open({{"A", "1"}, {"B", "2", "3"}, {"C"}});
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // Row 3 is after C; B leaves index 1 and ends last, and the spy shows the model moved the row
    // instead of resetting.
    EXPECT_TRUE(drop({group(1)}, {{}, 3}));
    EXPECT_EQ(sceneTree(scene()), (SceneTree{{"A", "1"}, {"C"}, {"B", "2", "3"}}));
    EXPECT_EQ(rows(), sceneTree(scene()));
    EXPECT_EQ(resets.count(), 0) << "the row moves; nothing is reloaded";
    endTurn();
    EXPECT_EQ(undo().undoActionName(), "Move Group");
    undo().undo();
    endTurn();
    EXPECT_EQ(sceneTree(scene()), (SceneTree{{"A", "1"}, {"B", "2", "3"}, {"C"}}));
}

TEST_F(PlayerDropTest, ACopiedGroupIsAddedAtTheDropWithANewIdentifier) {
    open({{"Stage", "1"}, {"Hall"}});
    const std::string original = group(0)->identifier();
    // Control makes the drop a copy: "Stage copy" lands at row 1 with a new seven-character
    // identifier and is selected; the copy has no players, and undo treats it as an added group.
    EXPECT_TRUE(drop({group(0)}, {{}, 1}, Qt::ControlModifier));
    EXPECT_EQ(sceneTree(scene()), (SceneTree{{"Stage", "1"}, {"Stage copy"}, {"Hall"}}));
    EXPECT_EQ(rows(), sceneTree(scene()));
    EXPECT_NE(group(1)->identifier(), original);
    EXPECT_EQ(group(1)->identifier().size(), 7u);
    EXPECT_EQ(host.document->selectedPlayer(), group(1));
    endTurn();
    EXPECT_EQ(undo().undoActionName(), "Add Group");
    undo().undo();
    endTurn();
    EXPECT_EQ(sceneTree(scene()), (SceneTree{{"Stage", "1"}, {"Hall"}}));
}

TEST_F(PlayerDropTest, PlayersLandInAGroup) {
    open({{"A", "1", "2", "3"}, {"B", "4"}});
    const auto first = dragged({player(0, 0)});
    // On the empty area: the end of the last group; on a player: at its place; on a group: first.
    EXPECT_EQ(plan(first, {{}, -1}).place, (DropPlace{{1}, 1}));
    EXPECT_EQ(plan(first, {{1, 0}, -1}).place, (DropPlace{{1}, 0}));
    EXPECT_EQ(plan(first, {{1}, -1}).place, (DropPlace{{1}, 0}));
    // Player 1 sits at row 0 of A, so a drop at row 1 leaves it where it is and the plan does
    // nothing.
    EXPECT_EQ(plan(first, {{0}, 1}).operation, DropOperation::none) << "just below itself";

    // Within its group from the top to after the third: it ends third.
    EXPECT_TRUE(drop({player(0, 0)}, {{0}, 3}));
    // Row 3 counts the player being moved; once 1 leaves A, the slot after 3 is index 2, giving 2,
    // 3, 1.
    EXPECT_EQ(sceneTree(scene()), (SceneTree{{"A", "2", "3", "1"}, {"B", "4"}}));
    endTurn();
    EXPECT_EQ(undo().undoActionName(), "Move Player");

    // Two players into another group at its start keep their order.
    EXPECT_TRUE(drop({player(0, 0), player(0, 2)}, {{1}, 0}));
    EXPECT_EQ(sceneTree(scene()), (SceneTree{{"A", "3"}, {"B", "2", "1", "4"}}));
    EXPECT_EQ(rows(), sceneTree(scene()));
    endTurn();
    EXPECT_EQ(undo().undoActionName(), "Move Players");
}

// The plan is made for two players, then 1 is removed; accepting puts only 2 at B's row 1, its end
// after 3, and the model still matches the scene.
TEST_F(PlayerDropTest, AVanishedPlayerDoesNotPushTheOthersPastTheGroup) {
    open({{"A", "1", "2"}, {"B", "3"}});
    auto rows = dragged({player(0, 0), player(0, 1)});
    auto planned = plan(rows, {{1}, 1});
    controller.remove({player(0, 0)}); // gone while the drag was under way
    EXPECT_TRUE(controller.acceptDrop(planned, rows, DragSource::thisList));
    EXPECT_EQ(sceneTree(scene()), (SceneTree{{"A"}, {"B", "3", "2"}}));
    EXPECT_TRUE(model.matchesScene());
}

TEST_F(PlayerDropTest, ACopiedLinkedPlayerIsUnlinkedUnderANewIdentifier) {
    open({{"A", "1"}});
    player(0, 0)->applyNetworkLink("screen-1", "screen-1");
    // The copy lands after A's only player; the original keeps "screen-1" while the copy gets a
    // new identifier and no network identifier.
    EXPECT_TRUE(drop({player(0, 0)}, {{0}, 1}, Qt::ControlModifier));
    // front() is group A's entry: its name followed by two players.
    EXPECT_EQ(sceneTree(scene()).front().size(), 3u);
    EXPECT_NE(player(0, 1)->identifier(), player(0, 0)->identifier());
    EXPECT_EQ(player(0, 0)->data().networkIdentifier, "screen-1");
    EXPECT_FALSE(player(0, 1)->data().networkIdentifier);
    endTurn();
    EXPECT_EQ(undo().undoActionName(), "Add Player");
}

TEST_F(PlayerDropTest, RowsFromAnotherDocumentAreAddedNeverMoved) {
    open({{"Stage", "1", "2"}, {"Hall"}});
    // The other document was made from this one: its rows share identifiers with these.
    auto other = SceneDocument::make();
    for (const auto& group : scene().groups()) {
        other->scene()->insertGroup(group->data(), other->scene()->groups().size(), true, nullptr);
        for (const auto& player : group->players())
            other->scene()->insertPlayer(player->data(), other->scene()->groups().back(), false, nullptr);
    }
    other->scene()->removeGroup(0, nullptr);
    auto groups =
        readPlayerRows(*writePlayerRows({other->scene()->groups()[0]}), PasteboardOrigin::thisProgram);
    // A drag from another document is planned as a copy.
    auto planned = plan(groups, {{}, 2}, DragSource::otherDocument);
    EXPECT_EQ(planned.operation, DropOperation::copy);
    EXPECT_TRUE(controller.acceptDrop(planned, groups, DragSource::otherDocument));
    // Stage's copy arrives with its players, and the group and players get new identifiers, so the
    // Stage already here stays put.
    EXPECT_EQ(sceneTree(scene()), (SceneTree{{"Stage", "1", "2"}, {"Hall"}, {"Stage", "1", "2"}}))
        << "the group arrives with its players; the one here stays";
    EXPECT_NE(group(2)->identifier(), group(0)->identifier());
    EXPECT_NE(player(2, 0)->identifier(), player(0, 0)->identifier());
    EXPECT_EQ(rows(), sceneTree(scene()));

    auto players = readPlayerRows(*writePlayerRows({other->scene()->groups()[0]->players()[1]}),
                                  PasteboardOrigin::thisProgram);
    // Dropping player 2 onto Hall adds a copy into the empty Hall; the 2 in Stage, which shares
    // its identifier, is not moved.
    planned = plan(players, {{1}, -1}, DragSource::otherDocument);
    EXPECT_TRUE(controller.acceptDrop(planned, players, DragSource::otherDocument));
    EXPECT_EQ(sceneTree(scene())[0], (std::vector<std::string>{"Stage", "1", "2"})) << "nothing moved";
    EXPECT_EQ(sceneTree(scene())[1], (std::vector<std::string>{"Hall", "2"}));
}

// Also when the other show was saved for the first time between the copy and the paste (its
// staging folder, named on the pasteboard, went then).
TEST_F(PlayerDropTest, AGroupFromAnotherDocumentBringsItsMedia) {
    open({{"Hall"}});
    // Runs once pasting straight away, and once saving the other document between the copy and the
    // paste.
    for (const bool savedMeanwhile : {false, true}) {
        auto other = SceneDocument::make();
        auto container = other->mediaContainer();
        // The staging folder must exist before importFile stores the file; the returned name is
        // what the layer refers to.
        container->createStagingDirectory();
        const auto name =
            container->importFile(makeFile(savedMeanwhile ? "saved.png" : "clip.png", "picture")).rawValue;
        // The record's overlay holds one image layer, L1, pointing at the imported media, and the
        // overlays set lists L1.
        PlayerData record = PlayerGroup::makeRecord("Stage");
        record.compstate = CompositionState{};
        record.compstate->overlay = IdentifierMap<LayerState>{};
        LayerState layer;
        layer.kind = LayerKind::imageFile;
        layer.media = name;
        (*record.compstate->overlay)["L1"] = layer;
        record.compstate->overlays = OrderedSet<std::string>{"L1"};
        other->scene()->insertGroup(record, 0, false, nullptr);

        auto rows =
            readPlayerRows(*writePlayerRows({other->scene()->groups()[0]}), PasteboardOrigin::thisProgram);
        ASSERT_EQ(rows.groups.size(), 1u);
        if (savedMeanwhile) {
            // After this save the staging folder, the last container URL the pasteboard carries,
            // no longer exists, as the assertion checks.
            other->save(root.path() / "Other.tandrelscene", DocumentType::scenePackage,
                        SceneDocument::SaveOperation::saveAs);
            ASSERT_FALSE(
                std::filesystem::exists(rows.groups[0].mediaContainerURLs.back().localPath().value()));
        }
        const std::size_t before = scene().groups().size();
        // acceptDrop returns true at once, while the group is inserted later on the main queue, so
        // the test waits for it.
        EXPECT_TRUE(controller.acceptDrop(plan(rows, {{}, 1}, DragSource::otherDocument), rows,
                                          DragSource::otherDocument));
        // The group lands once its media are copied.
        ASSERT_TRUE(eventually(mainThread.queue, [&] { return scene().groups().size() == before + 1; }));
        // The landed group's composition names one media file, resolved in this document's
        // container, whose first line must be the imported text.
        const auto names = group(1)->composition()->mediaFileNames();
        ASSERT_EQ(names.size(), 1u) << savedMeanwhile;
        auto copied = host.document->mediaContainer()->url(MediaName{*names.begin()});
        ASSERT_TRUE(copied);
        std::ifstream file(*copied);
        std::string text;
        std::getline(file, text);
        EXPECT_EQ(text, "picture") << "the media is in this document's container; saved meanwhile: "
                                   << savedMeanwhile;
        other->close();
    }
}

// Paste copies after the given row: after group Stage comes "Stage copy" without players, and
// player 1 pasted after Hall's only player is appended to Hall.
TEST_F(PlayerDropTest, PasteCopiesAfterTheSelection) {
    open({{"Stage", "1"}, {"Hall", "2"}});
    auto copied = dragged({group(0)});
    EXPECT_TRUE(controller.paste(copied, group(0), DragSource::thisList));
    EXPECT_EQ(sceneTree(scene()), (SceneTree{{"Stage", "1"}, {"Stage copy"}, {"Hall", "2"}}));
    auto players = dragged({player(0, 0)});
    EXPECT_TRUE(controller.paste(players, player(2, 0), DragSource::thisList));
    EXPECT_EQ(sceneTree(scene())[2], (std::vector<std::string>{"Hall", "2", "1"}));
    EXPECT_EQ(rows(), sceneTree(scene()));
    endTurn();
    // The last edit was the player paste, so the undo name is "Add Player".
    EXPECT_EQ(undo().undoActionName(), "Add Player");
}

TEST_F(PlayerDropTest, ThePasteboardCarriesRecordsAndNames) {
    open({{"Stage", "1"}, {"Hall"}});
    // Groups and players go under separate types, and the text holds their names in order, one per
    // line.
    auto data = writePlayerRows({group(0), player(0, 0)});
    EXPECT_TRUE(data->hasFormat(groupPasteboardType()));
    EXPECT_TRUE(data->hasFormat(playerPasteboardType()));
    EXPECT_EQ(data->text(), QStringLiteral("Stage\n1"));
    auto rows = readPlayerRows(*data, PasteboardOrigin::thisProgram);
    ASSERT_EQ(rows.groups.size(), 1u);
    EXPECT_EQ(rows.groups[0].data.identifier, group(0)->identifier());
    ASSERT_EQ(rows.groups[0].mediaContainerURLs.size(), 1u)
        << "an untitled scene has only its staging folder";
    // The folder's URL ends in a slash, so its local path ends in an empty component and
    // parent_path gives back the folder itself.
    EXPECT_EQ(rows.groups[0].mediaContainerURLs[0].localPath()->parent_path(),
              host.document->mediaContainer()->stagingDirectoryURL())
        << "a folder's URL ends in a slash";
    EXPECT_EQ(rows.players.size(), 1u);

    // Read as coming from outside, neither groups nor players are decoded.
    auto outside = readPlayerRows(*data, PasteboardOrigin::outside);
    EXPECT_TRUE(outside.groups.empty() && outside.players.empty()) << "another program's rows are text only";
}

// A record whose layer media names a path leaving its folder is dropped with one log line naming
// the path, while the next record is still read.
TEST_F(PlayerDropTest, AGroupNamingMediaOutsideItsFolderIsSkipped) {
    PlayerData record = PlayerGroup::makeRecord("Stage");
    record.compstate = CompositionState{};
    record.compstate->overlay = IdentifierMap<LayerState>{};
    LayerState layer;
    layer.media = "../../secret";
    (*record.compstate->overlay)["L1"] = layer;
    PasteboardWriter writer;
    writer.add(groupPasteboardType(), GroupPasteboardData{record, {}, std::nullopt}, record.name);
    writer.add(groupPasteboardType(), GroupPasteboardData{PlayerGroup::makeRecord("Hall"), {}, std::nullopt},
               std::string("Hall"));
    std::vector<std::string> lines;
    // The sink is put back before the assertions, so an early return from a failed ASSERT cannot
    // leave it installed.
    LogSink previous = setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    auto rows = readPlayerRows(*writer.mimeData(), PasteboardOrigin::thisProgram);
    setLogSink(previous);
    ASSERT_EQ(rows.groups.size(), 1u);
    EXPECT_EQ(rows.groups[0].data.name, "Hall");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("../../secret"), std::string::npos);
}

} // namespace
} // namespace tandrel::test
