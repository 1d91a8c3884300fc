// The document window's decisions without widgets: which inspector pane shows as the operator toggles
// panes and the lists ask for theirs (not while a name is typed), the play and track displays from
// what the groups play, the inspector segments' labels, the title, and which commands run, refuse or
// are left to the window.
#include "WindowFixture.h"

#include "model/CueMark.h"
#include "model/records/CueMarkState.h"
#include "model/records/SlideState.h"
#include "ui/window/DocumentWindowPresenter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace tandrel::test {
namespace {

// These tests share the current-scene holder and the compositor list with WindowTest;
// compositors.back() is the newest compositor the presenter built, whose selection a test sets
// directly.
class PresenterTest : public WindowTest {
protected:
    // A document with its default player item selected and previewed, as the window sets it up.
    std::shared_ptr<SceneDocument> present(int groups, int players = 1) {
        auto document = makeDocument(groups, players);
        // The default player is selected before makeCompositor, so the compositor is made for the
        // selected item, in the order the window follows.
        presenter.setDocument(document);
        presenter.selectDefaultPlayer();
        presenter.makeCompositor();
        return document;
    }

    // Built before any document is set, so tests can also check what it reports with none.
    DocumentWindowPresenter presenter{&current, recordingCompositors()};
};

TEST_F(PresenterTest, InspectorPanesShowOneAtATimeAndACollapsedColumnWaitsForAToggle) {
    using Step = std::function<void(DocumentWindowPresenter&)>;
    // Each helper wraps one presenter call as a Step, so a case lists the operator's actions in
    // order and replays them on a fresh presenter.
    const auto toggle = [](InspectorPane pane) { return Step([=](auto& p) { p.toggleInspector(pane); }); };
    const auto show = [](InspectorPane pane) { return Step([=](auto& p) { p.showInspector(pane); }); };
    const auto segment = [](int index) { return Step([=](auto& p) { p.chooseInspectorSegment(index); }); };
    const auto typing = [](bool typing) { return Step([=](auto& p) { p.setTyping(typing); }); };
    using enum InspectorPane;
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::optional<InspectorPane> shown;
    };
    // Segment indices follow the pane order player, layer, item: segment 1 twice shows the layer
    // pane and then collapses the column, while -1 and 3 name no pane. A show request made while
    // typing is dropped, not held until the typing ends.
    const Case cases[] = {
        {"the player pane at first", {}, player},
        {"toggling another pane shows it alone", {toggle(layer)}, layer},
        {"toggling the shown pane collapses the column", {toggle(player)}, std::nullopt},
        {"a list's pane stays away from a collapsed column", {toggle(player), show(item)}, std::nullopt},
        {"a toggled pane opens the column", {toggle(player), toggle(item)}, item},
        {"a list's pane takes the place of the shown one", {toggle(layer), show(item)}, item},
        {"segments toggle their panes", {segment(1), segment(1)}, std::nullopt},
        {"no segment changes nothing", {segment(-1), segment(3)}, player},
        {"a list the show moves while a name is typed leaves the pane",
         {typing(true), show(item), typing(false)},
         player},
        {"once the name is typed, a list's pane shows again",
         {typing(true), typing(false), show(item)},
         item},
        {"a toggle while a name is typed is the operator's", {typing(true), toggle(layer)}, layer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new presenter per case, without a document, so no case inherits the pane or typing
        // state of the one before.
        DocumentWindowPresenter fresh(&current, recordingCompositors());
        for (const Step& step : c.steps)
            step(fresh);
        EXPECT_EQ(fresh.state().inspectorPane, c.shown);
        // Only the shown pane's toggle command is checked; a collapsed column leaves shown empty,
        // which matches no pane, so none is checked.
        for (int pane = 0; pane < 3; ++pane)
            EXPECT_EQ(fresh.commands().inspectorShown[std::size_t(pane)], c.shown == InspectorPane(pane))
                << "the toggle commands' check marks";
    }
    // The bool tells whether the segment exists; false for -1 is what makes the window beep.
    EXPECT_FALSE(presenter.chooseInspectorSegment(-1)) << "the window beeps";
    EXPECT_TRUE(presenter.chooseInspectorSegment(2));
}

TEST_F(PresenterTest, PlayAndTrackDisplaysFollowWhatTheGroupsPlay) {
    struct Case {
        const char* name;
        std::array<bool, 2> playing;
        std::array<const char*, 2> tracks; // of each group's first player
        PlaybackDisplay expected;
    };
    // trackSegment 0 is ID, 1 blank, 2 pause and -1 none: segment 2 shows only when nothing plays
    // and no player is on a special track, and a player on "/id" wins over one on "/blank" even in
    // another group.
    const Case cases[] = {
        {"nothing plays", {false, false}, {"", ""}, {.paused = true, .trackSegment = 2}},
        {"one group plays", {false, true}, {"", ""}, {.paused = false, .trackSegment = -1}},
        {"ID over playback",
         {true, true},
         {"", "/id"},
         {.paused = false, .trackSegment = 0, .idTrack = true}},
        {"blank over a pause", {false, false}, {"/blank", ""}, {.trackSegment = 1, .blankTrack = true}},
        {"ID before blank",
         {true, false},
         {"/blank", "/id"},
         {.paused = false, .trackSegment = 0, .idTrack = true, .blankTrack = true}},
    };
    // Cases that leave paused out keep the default, which this check shows is the paused state
    // reported without a document.
    EXPECT_EQ(presenter.playback(), PlaybackDisplay{}) << "no document: paused";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh two-group document, so play and track settings never carry over
        // between cases.
        auto document = present(2);
        const auto& groups = document->scene()->groups();
        for (std::size_t group = 0; group < groups.size(); ++group) {
            groups[group]->setIsPlaying(c.playing[group]);
            groups[group]->players()[0]->setTrackID(c.tracks[group]);
        }
        // state() is read after the setters and reflects the groups as they are at that moment.
        EXPECT_EQ(presenter.state().playback, c.expected);
    }
}

TEST_F(PresenterTest, SegmentLabelsNameTheSelectedItemAndTheFirstSelectedEntry) {
    // Without a document the labels fall back to "Player" and "Slide".
    EXPECT_EQ(presenter.playerPaneLabel(), "Player");
    EXPECT_EQ(presenter.itemPaneLabel(), "Slide");

    auto document = present(1, 1);
    // The default selection is the group itself, so the player segment reads "Group" until a
    // player is selected.
    EXPECT_EQ(presenter.state().playerPaneLabel, "Group");
    document->setSelectedPlayer(document->scene()->groups()[0]->players()[0]);
    EXPECT_EQ(presenter.state().playerPaneLabel, "Player");

    // A new compositor for the player now selected; the cases below set its selection.
    presenter.makeCompositor();
    auto composition = document->scene()->groups()[0]->players()[0]->composition();
    auto slide = composition->insertSlide("S", SlideState{}, composition->items().size(), nullptr);
    auto mark = composition->insertCueMark("cue", CueMarkState{}, composition->items().size(), nullptr);
    ASSERT_TRUE(slide && mark);
    struct Case {
        std::vector<std::shared_ptr<Item>> selected;
        std::string label;
    };
    // The label follows the first selected entry alone: a cue mark first gives "Cue", a slide
    // first "Slide", and an empty selection "Slide".
    const Case cases[] = {{{}, "Slide"}, {{mark, slide}, "Cue"}, {{slide, mark}, "Slide"}};
    for (const Case& c : cases) {
        compositors.back()->selected = c.selected;
        EXPECT_EQ(presenter.state().itemPaneLabel, c.label) << c.selected.size();
    }
}

// The label of the pane a name is typed in names the item the pane holds, whatever a cue selects
// meanwhile; the other pane's label follows the selection.
TEST_F(PresenterTest, ThePaneTypedInKeepsItsLabelUntilTheTypingEnds) {
    auto document = present(1, 1);
    auto composition = document->scene()->groups()[0]->players()[0]->composition();
    auto slide = composition->insertSlide("S", SlideState{}, composition->items().size(), nullptr);
    auto mark = composition->insertCueMark("cue", CueMarkState{}, composition->items().size(), nullptr);
    ASSERT_TRUE(slide && mark);
    // The item pane is shown and typing starts while a cue mark is selected, so that pane keeps
    // "Cue" although the selection and the player change under it.
    compositors.back()->selected = {mark};
    presenter.toggleInspector(InspectorPane::item);
    presenter.setTyping(true);
    compositors.back()->selected = {slide};
    document->setSelectedPlayer(document->scene()->groups()[0]->players()[0]);
    EXPECT_EQ(presenter.state().itemPaneLabel, "Cue") << "the pane holds the cue's mark";
    EXPECT_EQ(presenter.state().playerPaneLabel, "Player");
    presenter.setTyping(false);
    // Once typing ends the label catches up with the slide selected meanwhile.
    EXPECT_EQ(presenter.state().itemPaneLabel, "Slide");

    // Typing in the player pane while the group is selected freezes that label at "Group", while
    // the item label now follows the selection to "Cue".
    document->setSelectedPlayer(document->scene()->groups()[0]);
    presenter.toggleInspector(InspectorPane::player);
    presenter.setTyping(true);
    document->setSelectedPlayer(document->scene()->groups()[0]->players()[0]);
    compositors.back()->selected = {mark};
    EXPECT_EQ(presenter.state().playerPaneLabel, "Group") << "the pane holds the group";
    EXPECT_EQ(presenter.state().itemPaneLabel, "Cue");
    presenter.setTyping(false);
    EXPECT_EQ(presenter.state().playerPaneLabel, "Player");
}

TEST_F(PresenterTest, TheTitleIsTheDocumentsNameWithItsEditedMark) {
    // No document gives no title, so the window keeps whatever it already shows.
    EXPECT_EQ(presenter.state().title, std::nullopt) << "a window without a document keeps its title";
    auto document = present(1);
    document->setDisplayName("Show Night");
    EXPECT_EQ(presenter.state().title, "Show Night");
    // A cleared change count marks the document unedited, a done change marks it edited again.
    document->updateChangeCount(SceneDocument::ChangeKind::cleared); // as a save does
    EXPECT_FALSE(presenter.state().edited);
    document->updateChangeCount(SceneDocument::ChangeKind::done);
    EXPECT_TRUE(presenter.state().edited);
}

TEST_F(PresenterTest, CommandsRunOnlyWhenEnabledAndTheFolderIsRevealedByTheWindow) {
    using Outcome = DocumentWindowPresenter::Outcome;
    // Undo has nothing to undo without a document, and play/pause needs at least one group.
    EXPECT_EQ(presenter.perform(DocumentCommand::undo), Outcome::refused);
    EXPECT_EQ(presenter.perform(DocumentCommand::togglePlayPause), Outcome::refused) << "no groups";

    auto document = present(1);
    // A document never given a file has no media folder; once its file path and the Media folder
    // inside it exist, the outcome hands the reveal to the window rather than reporting done.
    EXPECT_EQ(presenter.perform(DocumentCommand::revealMediaFolder), Outcome::refused) << "never saved";
    document->setFileURL(root.path() / "Show.tandrel");
    std::filesystem::create_directories(root.path() / "Show.tandrel" / "Media");
    EXPECT_EQ(presenter.perform(DocumentCommand::revealMediaFolder), Outcome::revealMediaFolder);

    document->scene()->groups()[0]->setIsPlaying(true);
    // With a group playing the toggle pauses, so the display reads paused afterwards.
    EXPECT_EQ(presenter.perform(DocumentCommand::togglePlayPause), Outcome::done);
    EXPECT_TRUE(presenter.playback().paused);
    // The player list toggle shows in the state and in the command check marks alike.
    EXPECT_EQ(presenter.perform(DocumentCommand::togglePlayerList), Outcome::done);
    EXPECT_TRUE(presenter.state().playerListCollapsed);
    EXPECT_TRUE(presenter.state().commands.playerListCollapsed);

    // The track control's pause segment is the play command, its ID segment the ID command.
    presenter.chooseTrackSegment(2);
    // The pause segment, 2, resumes playback, the ID segment, 0, selects the ID track, and segment
    // 3, which does not exist, leaves it selected.
    EXPECT_FALSE(presenter.playback().paused);
    presenter.chooseTrackSegment(0);
    EXPECT_TRUE(presenter.playback().idTrack);
    presenter.chooseTrackSegment(3);
    EXPECT_TRUE(presenter.playback().idTrack) << "no segment runs nothing";
}

TEST_F(PresenterTest, TheDocumentsSceneIsCurrentWhileItsWindowIsOnline) {
    // Two presenters share one current holder, as two windows do.
    DocumentWindowPresenter other(&current, recordingCompositors());
    auto document = present(1);
    auto otherDocument = makeDocument(1);
    EXPECT_TRUE(presenter.isOnline());
    other.setDocument(otherDocument);
    // The other presenter received its document last, so its scene is current and this one is
    // offline: turning offline is refused and turning online succeeds.
    EXPECT_FALSE(presenter.isOnline()) << "the last document received is current";
    EXPECT_EQ(presenter.perform(DocumentCommand::turnOffline), DocumentWindowPresenter::Outcome::refused);
    EXPECT_EQ(presenter.perform(DocumentCommand::turnOnline), DocumentWindowPresenter::Outcome::done);
    EXPECT_TRUE(presenter.state().online);
    EXPECT_TRUE(presenter.state().commands.online);

    // Releasing a document takes away only its own scene: the other presenter's release leaves
    // this scene current, and this presenter's own release empties current and drops its
    // compositor.
    other.setDocument(nullptr);
    EXPECT_EQ(current.scene(), document->scene()) << "another window's scene stays current";
    presenter.setDocument(nullptr);
    EXPECT_EQ(current.scene(), nullptr);
    EXPECT_EQ(presenter.compositor(), nullptr);
}

} // namespace
} // namespace tandrel::test
