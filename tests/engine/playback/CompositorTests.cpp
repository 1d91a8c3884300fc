// The compositor behind a document window: the aspect of its player's canvas, the content
// rectangle inside the margins with undo, the selection that drives the player's slide and follows
// a slide change made elsewhere, and the preview following the screens' slide through list edits.

#include "engine/playback/Compositor.h"
#include "engine/playback/FrameSourcePlayer.h"
#include "media/MediaContainer.h"
#include "model/CueMark.h"
#include "model/Layer.h"
#include "model/ModelFakes.h"
#include "model/SceneFixture.h"
#include "model/Slide.h"

namespace tandrel::test {
namespace {

class CompositorTest : public SceneFixture {
protected:
    // Adds the player first, then tops the main group's composition up to three slides; the loop
    // starts at the current count, so with one slide already there it inserts only S2 at index 1
    // and S3 at index 2.
    CompositorTest() {
        screen = addPlayer("Screen");
        auto composition = mainGroup()->composition();
        for (std::size_t i = composition->slides().size(); i < 3; ++i)
            composition->insertSlide("S" + std::to_string(i + 1), SlideState{}, i, nullptr);
        settle();
    }
    // The players' deferred record refreshes wait for a turn of this queue; left unrun, the next
    // test would never see its own deferred work posted.
    ~CompositorTest() override { main.queue.drain(); }
    // Looks up by position in the current slide list, so a slide's index shifts once a test
    // removes, inserts or moves items; tests capture the slide they mean before editing the list.
    std::shared_ptr<Slide> slideAt(std::size_t index) const {
        return mainGroup()->composition()->slides().at(index);
    }

    // The player added under "Screen"; tests pass either it or mainGroup() to Compositor::make,
    // and both cases move this player's slide number.
    std::shared_ptr<Player> screen;
};

// With no player the composition belongs to no scene, there is no player ID, and a content-rect
// edit has no margins to write to, so the rect stays as it was.
TEST_F(CompositorTest, WithoutPlayerAStandAloneCompositionAtSixteenByNine) {
    auto compositor = Compositor::make(nullptr, std::make_shared<FakeMediaResolver>());
    EXPECT_FALSE(compositor->composition()->enclosingScene());
    EXPECT_NEAR(compositor->canvasAspect(true), 16.0 / 9, 1e-12);
    EXPECT_FALSE(compositor->playerID());
    // The scene rect is set first so that contentRect has an area to be computed in.
    compositor->setSceneRect({0, 0, 160, 90});
    const Rect before = compositor->contentRect();
    compositor->setContentRect({10, 10, 20, 20});
    EXPECT_EQ(compositor->contentRect(), before);
}

// Each case rewrites the record and then builds a new compositor; the expected values rest on a
// 1920 by 1080 canvas, e.g. margins of 0.1 each side leave 1920 × 0.8 = 1536 wide.
TEST_F(CompositorTest, CanvasAspectFollowsTurnAndMargins) {
    struct Case {
        std::optional<std::int64_t> orientation;
        std::optional<PlayerMargin> margins;
        bool insideMargins;
        double aspect;
    };
    const PlayerMargin sides{.left = 0.1, .right = 0.1};
    // Either rotation swaps the sides, 1080 / 1920 = 0.5625, inside or outside the margins; the
    // mirror keeps them; margins count only when insideMargins is true; 0.5 + 0.5 leaves no width,
    // and the expected result is then 1.
    const Case cases[] = {
        {std::nullopt, std::nullopt, true, 1920.0 / 1080},
        {OrientationOptions::rightRotation, std::nullopt, true, 0.5625},
        {OrientationOptions::leftRotation, std::nullopt, false, 0.5625},
        {OrientationOptions::verticalMirror, std::nullopt, false, 1920.0 / 1080},
        {std::nullopt, sides, true, 1536.0 / 1080},
        {std::nullopt, sides, false, 1920.0 / 1080},
        {std::nullopt, PlayerMargin{.left = 0.5, .right = 0.5}, true, 1}, // no width left
    };
    for (const Case& c : cases) {
        screen->modifyData([&](PlayerData& record) {
            // The raw integer is turned back into OrientationOptions; a case without one clears
            // the orientation left by the previous case.
            record.orient = c.orientation ? std::optional(OrientationOptions(*c.orientation)) : std::nullopt;
            // The margin box layout is set only alongside margins, so cases without margins also
            // drop the layout from the previous iteration.
            record.layout = c.margins ? std::optional(CanvasLayout::marginBox) : std::nullopt;
            record.margins = c.margins;
        });
        auto compositor = Compositor::make(screen, nullptr);
        // The streamed orientation (-1 when absent) and flag name the failing case.
        EXPECT_NEAR(compositor->canvasAspect(c.insideMargins), c.aspect, 1e-12)
            << c.orientation.value_or(-1) << " inside " << c.insideMargins;
    }
}

TEST_F(CompositorTest, TheContentRectIsTheCanvasInsideTheMarginsAndEditsThemWithUndo) {
    screen->modifyData([](PlayerData& record) {
        record.layout = CanvasLayout::marginBox;
        record.margins = PlayerMargin{.top = 0.1, .left = 0.25, .bottom = 0.2, .right = 0};
    });
    auto compositor = Compositor::make(screen, nullptr);
    // y runs upwards: left 0.25 × 1000 = 250 and right 0 give width 750; bottom 0.2 × 500 = 100 is
    // the y origin; the top 0.1 × 500 = 50 leaves height 500 − 100 − 50 = 350.
    compositor->setSceneRect({0, 0, 1000, 500});
    EXPECT_EQ(compositor->contentRect(), (Rect{250, 100, 750, 350}));

    compositor->setContentRect({100, 50, 800, 400}); // y upwards: the bottom margin is at y 50
    // Back to fractions: left 100 / 1000, right (1000 − 900) / 1000, bottom 50 / 500 and top (500
    // − 450) / 500, each 0.1.
    EXPECT_EQ(screen->margins(), (PlayerMargin{.top = 0.1, .left = 0.1, .bottom = 0.1, .right = 0.1}));
    EXPECT_EQ(compositor->contentRect(), (Rect{100, 50, 800, 400}));
    // The margin edit was registered with the fixture's undo manager, so undo brings back the
    // earlier left margin of 0.25.
    undo().undo();
    EXPECT_EQ(screen->margins().left, 0.25);

    // The screen goes; redoing the edit then finds nothing to change.
    scene->removePlayer(0, mainGroup(), nullptr);
    undo().redo();
    EXPECT_EQ(screen->margins().left, 0.25);
}

TEST_F(CompositorTest, SelectingASlideOrACueMarkMovesThePlayer) {
    auto composition = mainGroup()->composition();
    scene->insertCue("C1", "Cue", 0, true, nullptr);
    composition->insertCueMark("C1", CueMarkState{}, 1, nullptr); // S1, C1, S2, S3
    scene->insertCue("C2", "Last", 1, true, nullptr);
    // Inserted at items().size(), the C2 mark is the last item, with no slide after it.
    composition->insertCueMark("C2", CueMarkState{}, composition->items().size(), nullptr);
    auto compositor = Compositor::make(screen, nullptr);
    // Counts the current-item notifications posted by this compositor only.
    int posted = 0;
    ScopedObserver observer(std::string(Compositor::currentItemDidChangeNotification), compositor.get(),
                            [&](const Notification&) { ++posted; });

    compositor->setSelectedItems({slideAt(2)});
    // The player's slide number is one-based: index 2 plays as slide 3.
    EXPECT_EQ(screen->slideNumber(), 3);
    EXPECT_EQ(compositor->currentSlide(), slideAt(2));

    compositor->setSelectedItems({composition->cueMark("C1")});
    // Selecting a cue mark plays the slide after it: C1 sits just before S2, which is number 2.
    EXPECT_EQ(screen->slideNumber(), 2);
    EXPECT_EQ(compositor->currentSlide(), slideAt(1));

    compositor->setSelectedItems({composition->cueMark("C2")}); // nothing after it
    EXPECT_EQ(compositor->currentSlide(), slideAt(1));
    compositor->setSelectedItems({});
    // Each of the four selection calls posted, including the C2 one that left the current slide at
    // S2.
    EXPECT_EQ(posted, 4);
    EXPECT_EQ(compositor->selectedItems().size(), 0u);
}

TEST_F(CompositorTest, DeletingASlideBeforeThePlayingOneKeepsItPlaying) {
    auto compositor = Compositor::make(screen, nullptr);
    compositor->setSelectedItems({slideAt(2)});
    auto playing = slideAt(2);
    // Removing S1 through the undo manager keeps S3 playing; its number drops from 3 to 2.
    mainGroup()->composition()->removeItem(0, &undo());
    EXPECT_EQ(compositor->currentSlide(), playing);
    EXPECT_EQ(screen->slideNumber(), 2);
}

TEST_F(CompositorTest, DeletingThePlayingSlidePlaysTheNextOneOnThePreviewAsOnTheScreen) {
    // Built on the main group rather than the screen; removing the playing S2 moves on to S3,
    // which becomes number 2 on the screen as well and is selected.
    auto compositor = Compositor::make(mainGroup(), nullptr);
    compositor->setSelectedItems({slideAt(1)});
    auto next = slideAt(2);
    mainGroup()->composition()->removeItem(1, &undo());
    EXPECT_EQ(compositor->currentSlide(), next);
    EXPECT_EQ(screen->slideNumber(), 2);
    EXPECT_EQ(compositor->selectedItems(), (Compositor::Items{next}));
}

TEST_F(CompositorTest, ASlideChangeMadeElsewhereMovesTheSelectionSoEveryRowSendsThePlayerAgain) {
    auto composition = mainGroup()->composition();
    scene->insertCue("C1", "Go", 0, true, nullptr);
    composition->insertCueMark("C1", CueMarkState{}, 1, nullptr); // S1, C1, S2, S3
    auto compositor = Compositor::make(mainGroup(), nullptr);
    int posted = 0;
    ScopedObserver observer(std::string(Compositor::currentItemDidChangeNotification), compositor.get(),
                            [&](const Notification&) { ++posted; });

    compositor->setSelectedItems({slideAt(0)});
    // Going to the cue plays the slide after mark C1, S2, and moves the selection to it; with the
    // first selection of S1 that makes two posts.
    scene->goToCue(*scene->cue("C1"));
    EXPECT_EQ(compositor->currentSlide(), slideAt(1));
    EXPECT_EQ(compositor->selectedItems(), (Compositor::Items{slideAt(1)})) << "the row the cue played";
    EXPECT_EQ(posted, 2);
    compositor->setSelectedItems({slideAt(0)});
    EXPECT_EQ(screen->slideNumber(), 1) << "the first row sends the group back";

    // A selection that leads to the slide playing stays: the cue mark before it, or several rows.
    compositor->setSelectedItems({composition->cueMark("C1")});
    compositor->setSelectedItems({slideAt(1), slideAt(2)});
    // A selection of several rows is left alone when the group moves to slide 2.
    mainGroup()->setSlide(2, std::nullopt);
    EXPECT_EQ(compositor->selectedItems(), (Compositor::Items{slideAt(1), slideAt(2)}));
    // A slide moved in between the selected cue mark and the slide playing: the mark leads elsewhere.
    compositor->setSelectedItems({composition->cueMark("C1")}); // S1, C1, S2, S3: S2 plays
    composition->moveItem(3, 2, &undo());                       // S1, C1, S3, S2
    // After the move the mark leads to S3, not the playing S2, so the selection becomes S2, now
    // last in the list.
    EXPECT_EQ(compositor->selectedItems(), (Compositor::Items{composition->slides().back()}));
    // No selection stays none.
    compositor->setSelectedItems({});
    // An empty selection is not filled in when the slide changes, unlike the empty layer selection
    // below.
    mainGroup()->setSlide(3, std::nullopt);
    EXPECT_TRUE(compositor->selectedItems().empty());
}

TEST_F(CompositorTest, TheLayerSelectionFollowsTheSlideThatPlays) {
    auto composition = mainGroup()->composition();
    std::vector<std::shared_ptr<Layer>> bases;
    for (std::size_t i = 0; i < 3; ++i)
        bases.push_back(slideAt(i)->insertBaseLayer("B" + std::to_string(i), LayerState{}, 0, nullptr));
    composition->insertOverlayLayer("O", LayerState{}, 0, nullptr);
    auto overlay = composition->overlayLayers().at("O");
    auto compositor = Compositor::make(screen, nullptr);
    int posted = 0;
    ScopedObserver observer(std::string(Compositor::currentLayerDidChangeNotification), compositor.get(),
                            [&](const Notification&) { ++posted; });

    compositor->setSelectedLayers({overlay});
    compositor->setSelectedLayers({overlay});
    // Selecting the same layers again posts nothing.
    EXPECT_EQ(posted, 1);
    compositor->goToSlide(2, std::nullopt);
    EXPECT_EQ(compositor->selectedLayers(), (Compositor::Layers{overlay})); // an overlay stays

    compositor->setSelectedLayers({bases[0]});
    compositor->goToSlide(3, std::nullopt); // another slide's base: the playing layer instead
    EXPECT_EQ(compositor->selectedLayers(), (Compositor::Layers{bases[2]}));
    compositor->setSelectedLayers({});
    compositor->goToSlide(1, std::nullopt);
    // An empty layer selection is filled with the base of the slide that now plays.
    EXPECT_EQ(compositor->selectedLayers(), (Compositor::Layers{bases[0]}));
}

TEST_F(CompositorTest, AReloadKeepsFollowingTheDocument) {
    auto composition = mainGroup()->composition();
    auto compositor = Compositor::make(screen, nullptr);
    compositor->setSelectedItems({slideAt(1)});
    auto oldTree = compositor->compositionFrameSource();
    // The staging-area notification makes the compositor rebuild its frame source tree; the
    // rebuild waits for the main queue, hence the drain before the check.
    NotificationCenter::defaultCenter().post(MediaContainer::didCleanStagingAreaNotification, nullptr);
    main.queue.drain();
    ASSERT_NE(compositor->compositionFrameSource(), oldTree);
    EXPECT_EQ(compositor->composition(), composition);
    EXPECT_EQ(compositor->currentSlide(), slideAt(1));

    // A slide added afterwards is the next one; a cue mark still finds the slide after it.
    auto added = composition->insertSlide("S9", SlideState{}, 2, nullptr);
    // S9 was inserted at index 2, right after S2, so it is S2's next slide in the rebuilt tree.
    EXPECT_EQ(compositor->slideAfter(slideAt(1)), added);
    compositor->setSelectedItems({added});
    EXPECT_EQ(compositor->currentSlide(), added);
    scene->insertCue("C1", "Cue", 0, true, nullptr);
    composition->insertCueMark("C1", CueMarkState{}, 3, nullptr); // S1, S2, S9, C1, S3
    compositor->setSelectedItems({composition->cueMark("C1")});
    // The slide after mark C1 is S3, the last one.
    EXPECT_EQ(compositor->currentSlide(), composition->slides().back());
}

TEST(CompositorView, RawValues) {
    // Only raw values 0 and 1 map to views; any other value gives nullopt.
    EXPECT_EQ(Compositor::viewFromRaw(0), Compositor::View::player);
    EXPECT_EQ(Compositor::viewFromRaw(1), Compositor::View::slide);
    EXPECT_EQ(Compositor::viewFromRaw(2), std::nullopt);
    EXPECT_EQ(Compositor::defaultView, Compositor::View::player);
}

} // namespace
} // namespace tandrel::test
