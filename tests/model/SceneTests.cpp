// The scene: a new scene's one group and canvas, cue lookup for the web remote, performing cues,
// the scene change's release order and postponed pushes, installing a document's lists, and the
// link to the player directory.

#include "SceneFixture.h"

#include "model/CueMark.h"
#include "model/Slide.h"
#include "model/foundation/CoalescingTask.h"
#include "model/foundation/NotificationCenter.h"
#include "model/foundation/ScopedObserver.h"
#include "model/foundation/StateChange.h"

#include <gmock/gmock.h>

#include <regex>

namespace tandrel {
namespace {

using ::testing::ElementsAre;

// SceneTest adds nothing to SceneFixture.
class SceneTest : public SceneFixture {};

// A new scene's group shows the name "Main Group" although its record holds no name. Its
// identifier matches an upper-case version-4 UUID and differs from the one a second new scene
// gets.
TEST_F(SceneTest, ANewSceneHasOneMainGroupWithAnUpperCaseUuidAndAFullHdCanvas) {
    auto fresh = Scene::make(nullptr);
    ASSERT_EQ(fresh->groups().size(), 1u);
    const auto& group = fresh->groups().front();
    EXPECT_EQ(group->name(), "Main Group");
    EXPECT_FALSE(group->data().name.has_value());
    EXPECT_TRUE(
        std::regex_match(group->identifier(),
                         std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << group->identifier();
    EXPECT_EQ(group->data().gammaPresets, std::vector<SavedGammaCurve>{});
    EXPECT_TRUE(fresh->cues().empty());
    EXPECT_TRUE(fresh->gammaPresets().empty());
    EXPECT_FALSE(fresh->arePlayerUpdatesSuspended());
    EXPECT_EQ(group->canvasSize(), (PlayerItem::Size{1920, 1080}));
    EXPECT_NE(fresh->groups().front()->identifier(), Scene::make(nullptr)->groups().front()->identifier());
}

// With grid slicing, the group canvas is a multiple of the screen size. Against a 1920×1080
// screen, the first case gives 6144 = 1920 × 3.2 and 2268 = 1080 × 2.1. A zero count gives a zero
// side. A measured size with two entries replaces the screen, while one with one entry is ignored.
TEST_F(SceneTest, AGroupCanvasMultipliesTheScreenOutOverItsOwnGrid) {
    struct Case {
        SliceGrid grid;
        std::optional<std::vector<std::int64_t>> measured;
        PlayerItem::Size canvas;
    };
    const Case cases[] = {
        {{2, 3, 0.1, 0.1}, std::nullopt, {6144, 2268}},
        {{1, 1, 0.5, 0.5}, std::nullopt, {1920, 1080}},
        {{2, 0, 0, 0}, std::nullopt, {0, 2160}},
        {{1, 2, 0, 0}, std::vector<std::int64_t>{1280, 720}, {2560, 720}},
        {{1, 2, 0, 0}, std::vector<std::int64_t>{3840}, {3840, 1080}}, // one entry: not a size
    };
    auto group = mainGroup();
    for (const auto& c : cases) {
        group->modifyData([&](PlayerData& record) {
            record.slice = ScreenSlicing::grid;
            record.grid = c.grid;
            record.measuredScreenSize = c.measured;
        });
        EXPECT_DOUBLE_EQ(group->canvasSize().width, c.canvas.width);
        EXPECT_DOUBLE_EQ(group->canvasSize().height, c.canvas.height);
    }
    // Without grid slicing of its own the group shows one screen.
    group->modifyData([](PlayerData& record) {
        record.slice.reset();
        record.measuredScreenSize.reset();
    });
    // Without slicing, the group canvas is one screen. A player's measured 800×600 then becomes
    // the group's canvas.
    EXPECT_EQ(group->canvasSize(), (PlayerItem::Size{1920, 1080}));
    auto player = addPlayer("A");
    player->modifyData([](PlayerData& record) {
        record.measuredScreenSize = std::vector<std::int64_t>{800, 600};
    });
    EXPECT_EQ(group->canvasSize(), (PlayerItem::Size{800, 600}));
}

// A cue is found by its full identifier, or by one character followed by a one-based position. The
// character may be "#" or a multi-byte "é", and a leading "+" is accepted. A bare number, zero, a
// negative number, a missing number, an empty string, a position past the end (4 of 3), trailing
// text, a space and a number too large to parse each find nothing.
TEST_F(SceneTest, CueForIdentifierTakesAnIdentifierOrOneCharacterAndAPosition) {
    auto first = scene->insertCue("Qw3rTy7", "Intro", 0, true, nullptr);
    auto second = scene->insertCue("Zx9vBn2", "Act", 0, true, nullptr);
    auto third = scene->insertCue("Pk4mLs8", "End", 0, true, nullptr);
    struct Case {
        std::string text;
        std::shared_ptr<Cue> cue;
    };
    const Case cases[] = {
        {"Zx9vBn2", second}, {"x2", second},   {"#1", first},    {"x3", third},
        {"x+2", second},     {"é2", second},   {"2", nullptr},   {"x0", nullptr},
        {"x-0", nullptr},    {"x", nullptr},   {"", nullptr},    {"x4", nullptr},
        {"x-1", nullptr},    {"x2a", nullptr}, {"x 2", nullptr}, {"x99999999999999999999", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scene->cueForIdentifier(c.text), c.cue) << c.text;
}

TEST_F(SceneTest, GoToCueSendsEachMarkingGroupToTheFirstSlideAfterTheMark) {
    auto cue = scene->insertCue("cue1", "Go", 0, true, nullptr);
    // Main group: slide, mark, mark of another cue, slide: the second slide is number 2.
    auto marked = mainGroup();
    auto markedComposition = marked->composition();
    markedComposition->insertCueMark("cue1", CueMarkState{}, 1, nullptr);
    markedComposition->insertCueMark("other", CueMarkState{}, 2, nullptr);
    markedComposition->insertSlide("s2", SlideState{}, 3, nullptr);
    auto player = addPlayer("A", marked);
    // A group whose mark is its last item, and one without a mark.
    auto markLast = addGroup("Last");
    markLast->composition()->insertCueMark("cue1", CueMarkState{}, 1, nullptr);
    auto unmarked = addGroup("Unmarked");
    settle();

    // goToCue sends each group to the first slide after its mark. In the main group that is the
    // slide two items after the mark, number 2. Its player is sent seek 0 and an empty track.
    scene->goToCue(*cue);

    EXPECT_EQ(marked->slideNumber(), 2);
    EXPECT_EQ(player->nextPlayerState().slideNumber, 2);
    EXPECT_EQ(player->nextPlayerState().seek, 0.0);
    EXPECT_EQ(player->nextPlayerState().trackID, "");
    // A group whose mark is its last item has no slide after it, so it, like the group without a
    // mark, keeps no slide number.
    EXPECT_FALSE(markLast->slideNumber().has_value());
    EXPECT_FALSE(unmarked->slideNumber().has_value());
}

TEST_F(SceneTest, AScreenLinkedMidShowJoinsOnItsGroupsSlideTrackAndPause) {
    auto composition = mainGroup()->composition();
    // Inserting s2 to s5 at indices 1 to 4 gives the main group five slides, so slide 4 exists.
    for (std::size_t slide = 1; slide < 5; ++slide)
        composition->insertSlide("s" + std::to_string(slide + 1), SlideState{}, slide, nullptr);
    addPlayer("On stage");
    mainGroup()->setSlide(4, std::nullopt);
    mainGroup()->setTrackID("T");
    mainGroup()->setIsPlaying(false);
    settle();

    directory->table["late@node"] = Server{.endpoint = {1}, .identifier = "node"};
    PlayerData record;
    record.networkIdentifier = "late@node";
    record.remoteIdentifier = "late";
    auto joined = addPlayer("Late", nullptr, record);
    // Advancing the clock by 0.1 s lets the new player's join push through the rate limiter.
    main.clock.advance(Seconds(0.1));

    // The player linked mid-show takes its group's slide, track and pause, both in its record and
    // in the pushed state.
    EXPECT_EQ(joined->data().slideNumber, 4);
    EXPECT_EQ(joined->trackID(), "T");
    EXPECT_FALSE(joined->isPlaying());
    ASSERT_GE(directory->pushCount(), 1u);
    const auto& pushed = directory->lastPush();
    EXPECT_EQ(pushed.player, joined->identifier());
    EXPECT_EQ(pushed.state.slideNumber, 4);
    EXPECT_EQ(pushed.state.trackID, "T");
    EXPECT_EQ(pushed.state.playing, false);
    // One that comes with a place of its own (restored by undo, pasted) joins its group there too:
    // its place counted slides of a list that may have changed since, and the group shows one slide.
    record.slideNumber = 2;
    record.networkIdentifier.reset();
    EXPECT_EQ(addPlayer("Restored", nullptr, record)->data().slideNumber, 4);
}

// When the scene change ends, the pending coalesced task runs first, then the composition's state
// announcement, then one push per player. A is pushed once although it was asked for twice.
TEST_F(SceneTest, ASceneChangeReleasesTasksThenAnnouncementsThenEachPlayerOnce) {
    auto a = addPlayer("A");
    auto b = addPlayer("B");
    settle();
    std::vector<std::string> events;
    auto composition = mainGroup()->composition();
    ScopedObserver announcements(std::string(stateDidChangeNotification), composition.get(),
                                 [&](const Notification&) { events.push_back("stateDidChange"); });
    directory->onSend = [&](const RecordingPlayerDirectory::Batch& batch) {
        for (const auto& push : batch.pushes)
            events.push_back("push " + push.player);
    };

    performSceneChange(*composition, [&] {
        composition->slides().front()->setName("Renamed");
        coalesce(composition, [&] { events.push_back("task"); });
        scene->pushPlayerUpdates(std::vector{a});
        scene->pushPlayerUpdates(std::vector{b});
        scene->pushPlayerUpdates(std::vector{a});
        EXPECT_TRUE(events.empty());
    });

    EXPECT_THAT(events,
                ElementsAre("task", "stateDidChange", "push " + a->identifier(), "push " + b->identifier()));
    // A player pushed through a scene change is marked to skip its next ephemeral state update.
    EXPECT_TRUE(a->skipNextEphemeralStateUpdate());
    // The group's deferred record refresh waits for a turn of this queue; left unrun, the next test
    // would never see its own deferred work posted.
    main.queue.drain();
}

TEST_F(SceneTest, NestedSuspensionsReleaseAtTheOutermostEndAndDropRemovedPlayers) {
    auto a = addPlayer("A");
    auto b = addPlayer("B");
    settle();
    // The flag is cleared first so that its staying false below shows pushes queued while
    // suspended do not set it.
    a->setSkipNextEphemeralStateUpdate(false);
    // Suspensions nest: pushes are held until the second resume. A player removed meanwhile is
    // dropped from the held pushes.
    scene->suspendPlayerUpdates();
    scene->suspendPlayerUpdates();
    scene->pushPlayerUpdates(std::vector{a, b});
    EXPECT_FALSE(a->skipNextEphemeralStateUpdate());
    scene->removePlayer(0, mainGroup(), nullptr); // A goes before the end
    scene->resumePlayerUpdates();
    EXPECT_TRUE(directory->pushedPlayers().empty());
    scene->resumePlayerUpdates();
    // B was pushed by its own grid-position change too, but reaches the directory once.
    EXPECT_THAT(directory->pushedPlayers(), ElementsAre(b->identifier()));
    EXPECT_FALSE(scene->arePlayerUpdatesSuspended());
}

// The first push goes out at once. The later pushes wait until exactly 1/60 s after it, not 1 ms
// earlier, and then go out together in one batch holding both players.
TEST_F(SceneTest, PushesReachTheDirectoryAtMostOncePerSixtiethOfASecond) {
    auto a = addPlayer("A");
    auto b = addPlayer("B");
    settle();
    scene->pushPlayerUpdates(std::vector{a});
    scene->pushPlayerUpdates(std::vector{b});
    scene->pushPlayerUpdates(std::vector{a, b});
    ASSERT_EQ(directory->batches.size(), 1u);
    main.clock.advance(Seconds(1.0 / 60.0 - 0.001));
    EXPECT_EQ(directory->batches.size(), 1u);
    main.clock.advance(Seconds(0.001));
    ASSERT_EQ(directory->batches.size(), 2u);
    EXPECT_EQ(directory->batches[1].pushes.size(), 2u);
    EXPECT_EQ(directory->batches[1].time - directory->batches[0].time,
              std::chrono::duration_cast<std::chrono::nanoseconds>(Seconds(1.0 / 60.0)));
}

// Removing the directory clears the player's server but keeps its network identifier. Pushes and
// setters afterwards send nothing, even after a second.
TEST_F(SceneTest, WithoutADirectoryPushesAreDroppedAndPlayersLoseTheirServer) {
    directory->table["screen@node"] = Server{{1, 2, 3, 4}, "node", "Stage"};
    PlayerData record;
    record.networkIdentifier = "screen@node";
    auto player = addPlayer("A", nullptr, record);
    ASSERT_TRUE(player->server().has_value());
    settle();
    scene->setPlayerDirectory(nullptr);
    EXPECT_FALSE(player->server().has_value());
    EXPECT_EQ(player->data().networkIdentifier, "screen@node");
    scene->pushPlayerUpdates(std::vector{player});
    player->setSaturation(1.5);
    main.clock.advance(Seconds(1));
    EXPECT_TRUE(directory->batches.empty());
}

// Each announce() from the directory relinks the players against its current table. An emptied
// table drops the server but keeps the player's network identifier.
TEST_F(SceneTest, TheDirectorysNodeListChangesRelinkThePlayers) {
    PlayerData record;
    record.networkIdentifier = "screen@node";
    auto player = addPlayer("A", nullptr, record);
    EXPECT_FALSE(player->server().has_value());
    directory->table["screen@node"] = Server{{10, 0, 0, 2}, "node", "Stage"};
    directory->announce();
    ASSERT_TRUE(player->server().has_value());
    EXPECT_EQ(player->server()->name, "Stage");
    directory->table.clear();
    directory->announce();
    EXPECT_FALSE(player->server().has_value());
    EXPECT_EQ(player->data().networkIdentifier, "screen@node");
}

TEST_F(SceneTest, SetGroupsUnlinksALaterPlayerNamingTheSameScreenWithUndo) {
    // Early and Late name the same screen and sit in different groups. Early comes first in the
    // player list passed to setGroups.
    auto first = PlayerGroup::make(scene, PlayerGroup::makeRecord("One"));
    auto second = PlayerGroup::make(scene, PlayerGroup::makeRecord("Two"));
    PlayerData record;
    record.networkIdentifier = "screen@node";
    record.remoteIdentifier = "screen";
    record.name = "Late";
    auto late = Player::make(scene, record, second);
    record.name = "Early";
    auto early = Player::make(scene, record, first);
    directory->table["screen@node"] = Server{{1}, "node", "Stage"};
    int listChanges = 0;
    ScopedObserver observer(std::string(Scene::playerListDidChangeNotification), scene.get(),
                            [&](const Notification&) { ++listChanges; });

    // The later player in list order loses the link; the later one in scene order would lose it
    // again once the groups are in place.
    scene->setGroups({early, late}, {first, second});

    // Installing the lists posts one list change and registers undo. Early keeps the link and
    // server. Late loses both identifiers and has no server. Early becomes the first player of
    // group One, at grid position 0.
    EXPECT_EQ(listChanges, 1);
    EXPECT_EQ(scene->groups().size(), 2u);
    EXPECT_EQ(early->data().networkIdentifier, "screen@node");
    EXPECT_TRUE(early->server().has_value());
    EXPECT_FALSE(late->data().networkIdentifier.has_value());
    EXPECT_FALSE(late->data().remoteIdentifier.has_value());
    EXPECT_FALSE(late->server().has_value());
    EXPECT_EQ(first->players().front(), early);
    EXPECT_EQ(early->nextPlayerState().gridPos, 0);
    ASSERT_TRUE(undo().canUndo());
    // Undoing restores the pair; the first player still drives the screen, so it is unlinked again.
    undo().undo();
    EXPECT_FALSE(late->data().networkIdentifier.has_value());
    EXPECT_EQ(early->data().networkIdentifier, "screen@node");
}

TEST_F(SceneTest, SetGroupsWithoutGroupsMakesOneAndSetCuesReconcilesMarks) {
    // An empty group list still leaves one main group.
    scene->setGroups({}, {});
    ASSERT_EQ(scene->groups().size(), 1u);
    EXPECT_EQ(scene->groups().front()->name(), "Main Group");
    auto composition = mainGroup()->composition();
    composition->insertCueMark("kept", CueMarkState{}, 1, nullptr);
    composition->insertCueMark("gone", CueMarkState{}, 2, nullptr);
    // setCues reconciles marks: the mark of a kept cue takes that cue's name, and a mark whose cue
    // is gone is removed. None of this registers undo.
    scene->setCues({std::make_shared<Cue>("kept", "Kept cue", scene)});
    ASSERT_TRUE(composition->cueMark("kept"));
    EXPECT_EQ(composition->cueMark("kept")->name(), "Kept cue");
    EXPECT_FALSE(composition->cueMark("gone"));
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(SceneTest, RenamingACueIsUndoneByIdentifierAndAnnouncedOnlyWhenItChanges) {
    auto cue = scene->insertCue("c1", "Intro", 0, true, nullptr);
    int cueChanges = 0;
    int sceneChanges = 0;
    ScopedObserver cueObserver(std::string(Cue::dataDidChangeNotification), cue.get(),
                               [&](const Notification&) { ++cueChanges; });
    ScopedObserver sceneObserver(std::string(Scene::dataDidChangeNotification), scene.get(),
                                 [&](const Notification&) { ++sceneChanges; });
    // Renaming a cue to its current name posts nothing but still registers an undo action.
    cue->setName("Intro");
    EXPECT_EQ(cueChanges, 0);
    EXPECT_TRUE(undo().canUndo()); // still registered
    undo().removeAllActions();
    // A real rename notifies the cue and the scene once each.
    cue->setName("Opening");
    EXPECT_EQ(cueChanges, 1);
    EXPECT_EQ(sceneChanges, 1);
    main.queue.drain(); // one undo step per turn
    // The cue is removed and put back (a new object) before the rename is undone.
    scene->removeCueAt(0, &undo());
    main.queue.drain();
    undo().undo();
    undo().undo();
    ASSERT_TRUE(scene->cue("c1"));
    EXPECT_EQ(scene->cue("c1")->name(), "Intro");
    undo().redo();
    EXPECT_EQ(scene->cue("c1")->name(), "Opening");
}

} // namespace
} // namespace tandrel
