// Received states applied to a local player over a real playback manager: slide numbers and seek,
// track and mute, freezing, the screen settings, one-shot commands, new composition
// content and overlay restarts; and the player's own report.
#include "engine/playback/ContainerFixture.h"
#include "engine/playback/PlaybackFixture.h"

#include "engine/playback/FrameSourcePlayer.h"
#include "engine/playback/FrameSourceSlideQueue.h"
#include "engine/playback/LayerMedia.h"
#include "engine/playback/PlaybackManager.h"
#include "media/decoding/ImageMediaCache.h"
#include "media/http/HTTPServer.h"
#include "model/Composition.h"
#include "model/Slide.h"
#include "runtime/HeadlessOutput.h"
#include "runtime/ManagedPlayer.h"
#include "support/ManualMainQueue.h"
#include "support/PngPicture.h"
#include "support/Seeds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>

namespace tandrel {
namespace {

// Both optionals are engaged even for an empty list, so `slides({})` yields a composition that has
// item and slide maps but no slides. Each identifier becomes an item with no second field and a
// slide state named after it.
CompositionState slides(std::initializer_list<const char*> identifiers) {
    CompositionState state;
    state.items.emplace();
    state.slide.emplace();
    for (const char* identifier : identifiers) {
        state.items->insert(ItemID{identifier, std::nullopt});
        SlideState slide;
        slide.name = identifier;
        (*state.slide)[identifier] = slide;
    }
    return state;
}

// A real playback manager over slides S1, S2 and S3, driven through a ManagedPlayer named "Stage".
// `cleans` records the flag of every staging-area clean the player asks for, in call order.
class ManagedPlayerTest : public ::testing::Test {
protected:
    ManagedPlayerTest() {
        // Swapped for a recorder, so that tests can check which `run` commands ask for a clean,
        // and whether each one includes the persistent cache.
        player.cleanStagingArea = [this](bool includingPersistentCache) {
            cleans.push_back(includingPersistentCache);
        };
    }

    // Gives "none" when nothing is current, so a missing slide fails a string comparison instead
    // of dereferencing null.
    std::string currentSlide() const {
        auto slide = manager->currentSlide();
        return slide ? slide->identifier() : "none";
    }
    // The queue is drained after each state, so anything the application left on the main queue
    // has run before the test checks the manager.
    void apply(const GScreenState& state) {
        player.applyRemoteState(state);
        main.queue.drain();
    }

    // Declared first, so it is constructed before `manager` and `player` and destroyed after them.
    FakeMainThread main;
    std::shared_ptr<PlaybackManager> manager =
        PlaybackManager::make(Composition::make(nullptr, {}, slides({"S1", "S2", "S3"})), 1);
    ManagedPlayer player{manager, "Stage"};
    std::vector<bool> cleans;
};

// Traced in order: 2 shows S2. A seek alone, or neither field, keeps S2. 0 falls back to S1. 3
// shows S3. 4 is past the three slides and falls back to S1, as do the int64 extremes.
TEST_F(ManagedPlayerTest, SlideNumbersCountFromOneAndFallBackToTheFirst) {
    struct Case {
        std::optional<std::int64_t> number;
        std::optional<double> seek;
        std::string slide;
    };
    const Case cases[] = {{2, std::nullopt, "S2"},
                          {std::nullopt, 1.5, "S2"},
                          {std::nullopt, std::nullopt, "S2"},
                          {0, std::nullopt, "S1"},
                          {3, std::nullopt, "S3"},
                          {4, std::nullopt, "S1"},
                          {std::numeric_limits<std::int64_t>::max(), std::nullopt, "S1"},
                          {std::numeric_limits<std::int64_t>::min(), std::nullopt, "S1"}};
    for (const Case& c : cases) {
        GScreenState state;
        state.slideNumber = c.number;
        state.seek = c.seek;
        apply(state);
        // Streams -100 for the cases that carry no number, so their failures can be told apart.
        EXPECT_EQ(currentSlide(), c.slide) << c.number.value_or(-100);
    }
    // The index counts from zero while slide numbers count from one; the last case left S1, hence
    // index 0.
    EXPECT_EQ(player.currentSlideIndex(), 0);
    EXPECT_EQ(player.findSlide(std::nullopt)->identifier(), "S1");
}

// New `compstate` content swaps the two-slide show in, and `slideNumber` 2 lands on its second
// slide, B. Content given as a composition file resets the layout instead.
TEST_F(ManagedPlayerTest, NewContentReplacesTheSlidesAndGoesToTheTarget) {
    GScreenState state;
    state.compstate = slides({"A", "B"});
    state.slideNumber = 2;
    apply(state);
    EXPECT_EQ(manager->composition()->slides().size(), 2u);
    EXPECT_EQ(currentSlide(), "B");
    EXPECT_EQ(manager->playerInfo().layout, CanvasLayout::fillScreen) << "compstate leaves the layout";

    // A default-constructed file carries no layout, and the expected result is marginBox rather
    // than the fillScreen kept above.
    GScreenState file;
    file.composition = CompositionFileData{};
    apply(file);
    EXPECT_EQ(manager->playerInfo().layout, CanvasLayout::marginBox) << "a composition file without layout";
}

// Tracks are named by text: "/blank" selects the blank track, unknown text leaves the track as it
// was, and "" returns to playback. Freezing follows `playing`.
TEST_F(ManagedPlayerTest, TrackMuteAndFreezing) {
    GScreenState state;
    state.trackID = "/blank";
    state.mute = false;
    apply(state);
    EXPECT_EQ(manager->currentTrack(), SpecialTrack::blank);
    EXPECT_FALSE(manager->mute());
    // Reset so that `mute` is absent from the following states and only the track text changes.
    state = {};
    state.trackID = "/nonsense";
    apply(state);
    EXPECT_EQ(manager->currentTrack(), SpecialTrack::blank) << "other texts are ignored";
    // `state` still holds no mute here; only the track goes from "/nonsense" to "".
    state.trackID = "";
    apply(state);
    EXPECT_EQ(manager->currentTrack(), SpecialTrack::playback);

    state = {};
    state.playing = false;
    apply(state);
    EXPECT_TRUE(manager->isFrozen());
    // Applying the same frozen state again must leave the player frozen, not toggle it.
    apply(state);
    EXPECT_TRUE(manager->isFrozen());
    EXPECT_FALSE(*player.playbackReport().playing);
    state.playing = true;
    apply(state);
    EXPECT_FALSE(manager->isFrozen());
}

// Field names differ between the state and the player info: gridPos arrives as sliceGridPos,
// screenID as the manager's playerID, and BlurType_v1 as BlurType. The gamma value is applied, but
// nothing checks it.
TEST_F(ManagedPlayerTest, ScreenSettingsAndCommands) {
    GScreenState state;
    state.blurType = BlurType_v1::fog;
    state.blurRadius = 0.25;
    state.saturation = 0.5;
    state.videoDelay = 40;
    state.gridPos = 3;
    state.screenID = "A1";
    state.gamma = GammaCurve::identity();
    state.run = std::set<std::string>{"/continueLoading", "/clearCacheAndReload", "/other"};
    apply(state);
    const auto& info = manager->playerInfo();
    EXPECT_EQ(info.blurType, BlurType::fog);
    EXPECT_EQ(info.blurRadius, 0.25);
    EXPECT_EQ(info.saturation, 0.5);
    EXPECT_EQ(info.videoDelay, 40);
    EXPECT_EQ(info.sliceGridPos, 3);
    EXPECT_EQ(manager->playerID(), "A1");
    // The std::set orders "/clearCacheAndReload" before "/continueLoading". So {true, false} means
    // the first command cleaned the persistent cache as well and the second did not, and "/other"
    // led to no clean at all.
    EXPECT_EQ(cleans, (std::vector<bool>{true, false})) << "in set order, the persistent cache for the first";
}

// The report counts slides from zero: slide number 3 is reported as 2. It has no refresh rate
// until a display is set.
TEST_F(ManagedPlayerTest, ReportNamesThePlayerAndItsPosition) {
    GScreenState state;
    state.slideNumber = 3;
    apply(state);
    auto report = player.playbackReport();
    EXPECT_EQ(report.name, "Stage#2");
    EXPECT_EQ(report.slideNumber, 2);
    EXPECT_EQ(report.trackID, "");
    EXPECT_FALSE(report.refreshRate) << "no display";
    // The first two display facts come back in the report as refreshRate 50 and size 640×360.
    player.setDisplay(PlayerDisplayFacts{50, std::vector<std::int64_t>{640, 360}, "EGL"});
    report = player.playbackReport();
    EXPECT_EQ(report.refreshRate, 50);
    EXPECT_EQ(report.size, (std::vector<std::int64_t>{640, 360}));
}

// Names run from prefix+"0" to prefix+(count-1), so for 2000 slides "B1999" is the last.
CompositionState generatedShow(const std::string& prefix, int count) {
    CompositionState state;
    state.items.emplace();
    state.slide.emplace();
    for (int index = 0; index < count; ++index) {
        const std::string identifier = prefix + std::to_string(index);
        state.items->insert(ItemID{.slide = identifier});
        (*state.slide)[identifier] = SlideState{.name = identifier};
    }
    return state;
}

// A show of thousands of slides is built over many main-queue turns: work posted meanwhile (the
// gateway's scan answers) runs before it is whole, the shown composition stays current until
// then, and later content or positions are not overtaken by the build.
TEST_F(ManagedPlayerTest, ABigShowIsBuiltAcrossTurnsWhileTheShownOneStaysCurrent) {
    // At 100 items per turn, the 2001 items of the big show need many turns, and the two turns run
    // below cannot finish the build.
    player.itemsPerTurn = 100;
    const auto shown = manager->composition();
    GScreenState big;
    big.compstate = generatedShow("B", 2'000);
    big.compstate->items->insert(ItemID{.slide = "S2"}); // shown, not playing: its record is kept
    // The fifth slide would be B4, but the position 7 received during the build takes its place.
    big.slideNumber = 5;
    player.applyRemoteState(big);
    std::optional<std::size_t> slidesSeenMeanwhile;
    // Posted after the build has started, so it queues behind the build's first turn. Reading 3
    // slides proves it ran while the old composition was still current.
    main.queue.post([&] { slidesSeenMeanwhile = manager->composition()->slides().size(); });
    main.queue.runOneTurn();
    main.queue.runOneTurn();
    EXPECT_EQ(slidesSeenMeanwhile, 3u) << "work posted during the build ran before it ended";
    EXPECT_EQ(manager->composition(), shown);
    EXPECT_EQ(manager->composition()->slides().size(), 3u);
    EXPECT_TRUE(player.isBuildingComposition());
    EXPECT_EQ(player.playbackReport().isLoading, true) << "the show being built is told loading";

    GScreenState later;
    // A bare position received mid-build is applied to the new show once it is whole. The seventh
    // slide of B0…B1999 is B6.
    later.slideNumber = 7;
    player.applyRemoteState(later);
    main.queue.drain();
    EXPECT_FALSE(player.isBuildingComposition());
    EXPECT_EQ(manager->composition()->slides().size(), 2'001u);
    EXPECT_EQ(manager->composition()->state().slide->at("B1999").name, "B1999");
    // S2 has no entry in the new show's slide map, so its name can only come from the shown
    // composition's record.
    EXPECT_EQ(manager->composition()->slide("S2")->name(), "S2");
    EXPECT_EQ(currentSlide(), "B6") << "the position received during the build";

    // Content received during a build replaces it: the older show never becomes current.
    player.applyRemoteState(GScreenState{.compstate = generatedShow("C", 1'000)});
    // One turn leaves the C build under way when S9 arrives. Only S9 may end up current.
    main.queue.runOneTurn();
    apply(GScreenState{.compstate = slides({"S9"})});
    ASSERT_EQ(manager->composition()->slides().size(), 1u);
    EXPECT_EQ(manager->composition()->slides()[0]->identifier(), "S9");
    EXPECT_FALSE(player.isBuildingComposition());
}

// Seeking and overlay restarts reach the video queues that play the layers (recording fakes in
// place of the queue player; the clip only gives the layers a length).
class ManagedVideoPlayerTest : public test::PlaybackTest {
protected:
    // Every video source made while the fixture lives becomes a FakeVideoQueue that records its
    // seeks and pulls. The destructor installs an empty factory again, so the fakes do not outlive
    // the fixture.
    ManagedVideoPlayerTest() {
        LayerMedia::setVideoSourceFactory([](VideoQueueSource::Item first) {
            return std::make_shared<test::FakeVideoQueue>(std::move(first));
        });
    }
    ~ManagedVideoPlayerTest() override { LayerMedia::setVideoSourceFactory({}); }

    // Returns {-1} for a source that is not a FakeVideoQueue, a value no case expects, so a wrong
    // source fails the comparison. Otherwise it hands back the recorded seeks and clears them, so
    // each call sees only the seeks since the previous call.
    static std::vector<double> takeSeeks(const std::shared_ptr<FrameSource>& source) {
        auto queue = std::dynamic_pointer_cast<test::FakeVideoQueue>(source);
        if (!queue)
            return {-1};
        return std::exchange(queue->seeks, {});
    }
    // Overlays are indexed in the order they were added: 0 is O and 1 is P.
    std::vector<double> slideSeeks() const { return takeSeeks(manager->slideQueue()->base()); }
    std::vector<double> overlaySeeks(std::size_t index) const {
        return takeSeeks(manager->compositionFrameSource()->overlays().at(index)->base());
    }
    void apply(const GScreenState& state) {
        player->applyRemoteState(state);
        main.queue.drain();
    }
    // The player plays a composition of its own.
    void readPlayedVideoFacts() { EXPECT_TRUE(test::readVideoFacts(*manager->composition(), main.queue)); }
    // Slides S1 and S2 of a clip each (B1, B2) under overlays O and P of the same clip, the player
    // on S1; the clip's layer.
    LayerState playTwoSlidesUnderTwoOverlays() {
        // All four layers share one clip: S1's base B1, S2's base B2, and overlays O and P.
        media->available["clip.mov"] = test::testClip(2).value();
        const LayerState video{.kind = LayerKind::videoFile, .media = "clip.mov"};
        addBase("S1", "B1", video);
        addBase("S2", "B2", video);
        addOverlay("O", video);
        addOverlay("P", video);
        // The manager is made after the layers are added, so it plays them; slide number 1 then
        // puts the player on S1.
        manager = PlaybackManager::make(composition, 0);
        player = std::make_unique<ManagedPlayer>(manager, "Stage");
        GScreenState first;
        first.slideNumber = 1;
        apply(first);
        readPlayedVideoFacts();
        return video;
    }

    std::shared_ptr<PlaybackManager> manager;
    std::unique_ptr<ManagedPlayer> player;
};

TEST_F(ManagedVideoPlayerTest, SeekRestartsTheCurrentSlideAndLayersRestartTheirOverlay) {
    if (!haveFFmpeg())
        GTEST_SKIP() << "no ffmpeg to make the clip";
    const LayerState video = playTwoSlidesUnderTwoOverlays();
    ASSERT_EQ(manager->currentSlide()->identifier(), "S1");
    // These calls discard the seeks made while starting up, so each case below sees only its own.
    slideSeeks();
    overlaySeeks(0);
    overlaySeeks(1);

    struct Case {
        const char* what;
        std::optional<std::int64_t> number;
        std::optional<double> seek;
        std::vector<double> seeks;
    };
    // Naming the current slide without a seek restarts nothing. A seek alone seeks the current
    // slide, and the same slide with seek 0 restarts it from 0.
    const Case cases[] = {{"neither", std::nullopt, std::nullopt, {}},
                          {"the same slide without seek", 1, std::nullopt, {}},
                          {"seek alone: the current slide", std::nullopt, 2.5, {2.5}},
                          {"the same slide at 0: from its start", 1, 0.0, {0}}};
    for (const Case& c : cases) {
        GScreenState state;
        state.slideNumber = c.number;
        state.seek = c.seek;
        apply(state);
        EXPECT_EQ(manager->currentSlide()->identifier(), "S1") << c.what;
        EXPECT_EQ(slideSeeks(), c.seeks) << c.what;
    }

    GScreenState layers;
    // P has no seek, and B1 is a base layer, so only O (overlay 0) should record a seek: 1.5. B1's
    // seek 3 must not reach the slide queue.
    layers.layers = IdentifierMap<GLayerState>{{"P", GLayerState{}}, {"B1", GLayerState{.seek = 3}}};
    (*layers.layers)["O"].seek = 1.5;
    apply(layers);
    EXPECT_EQ(overlaySeeks(0), (std::vector<double>{1.5})) << "the overlay with a seek restarts";
    EXPECT_TRUE(overlaySeeks(1).empty()) << "an entry without seek does nothing";
    EXPECT_TRUE(slideSeeks().empty()) << "a base layer is no overlay";
    EXPECT_EQ(manager->currentSlide()->identifier(), "S1");
}

// A show pushed again with one overlay changed (its clip, or only its opacity), as the controller
// pushes an edit, with or without the slide shown: the slide's clip and the other overlay play on,
// neither made again nor moved.
TEST_F(ManagedVideoPlayerTest, AShowPushedWithOneOverlayChangedMovesNothingElse) {
    if (!haveFFmpeg())
        GTEST_SKIP() << "no ffmpeg to make the clips";
    const LayerState video = playTwoSlidesUnderTwoOverlays();
    ASSERT_EQ(manager->currentSlide()->identifier(), "S1");
    media->available["other.mov"] = test::testClip(3).value();

    struct Case {
        const char* what;
        LayerState changed;
        std::optional<std::int64_t> slideNumber;
        // The track, as the controller names it with the slide: "" for the show's own slides.
        std::optional<std::string> trackID = std::nullopt;
    };
    LayerState otherClip = video;
    otherClip.media = "other.mov";
    LayerState fainter = video;
    fainter.alpha = 0.5;
    for (const Case& c : {Case{"another clip, the slide named", otherClip, 1},
                          Case{"another clip, no slide named", otherClip, std::nullopt},
                          Case{"its opacity, the slide named", fainter, 1},
                          Case{"its opacity, no slide named", fainter, std::nullopt},
                          Case{"another clip, the slide and its track named", otherClip, 1, ""}}) {
        // Cleared before each case, so that a case sees only the seeks caused by its own push.
        slideSeeks();
        overlaySeeks(1);
        // The source pointers are kept so that an equal pointer after the push proves the source
        // was not made again.
        const auto base = manager->slideQueue()->base();
        const auto other = manager->compositionFrameSource()->overlays().at(1)->base();
        GScreenState push;
        // A copy of the current show, so O's layer is the only difference in the push.
        push.compstate = manager->composition()->state();
        (*push.compstate->overlay)["O"] = c.changed;
        push.slideNumber = c.slideNumber;
        push.trackID = c.trackID;
        apply(push);
        // Reads the facts of whatever is now played, including O's replaced clip, before the
        // checks run.
        readPlayedVideoFacts();
        EXPECT_EQ(manager->currentSlide()->identifier(), "S1") << c.what;
        EXPECT_EQ(manager->slideQueue()->base(), base) << c.what << ": the slide's clip was made again";
        EXPECT_TRUE(slideSeeks().empty()) << c.what << ": the slide's clip moved";
        EXPECT_EQ(manager->compositionFrameSource()->overlays().at(1)->base(), other)
            << c.what << ": the other overlay was made again";
        EXPECT_TRUE(overlaySeeks(1).empty()) << c.what << ": the other overlay moved";
    }

    // An overlay clip still on its way: the slide shown plays on while it comes, and once it came.
    slideSeeks();
    const auto base = manager->slideQueue()->base();
    GScreenState push;
    push.compstate = manager->composition()->state();
    LayerState late = video;
    late.media = "late.mov";
    (*push.compstate->overlay)["O"] = late;
    push.slideNumber = 1;
    apply(push);
    // late.mov is not available yet, yet the report must not show loading: S1 keeps playing while
    // O's clip is missing.
    EXPECT_FALSE(player->playbackReport().isLoading.value_or(false))
        << "the slide shown waits for an overlay";
    media->available["late.mov"] = test::testClip(2).value();
    // This notification is how the test tells the player that the clip now exists.
    NotificationCenter::defaultCenter().post(MediaResolver::mediaAvailabilityDidChangeNotification, nullptr);
    main.queue.drain();
    readPlayedVideoFacts();
    EXPECT_EQ(manager->slideQueue()->base(), base) << "the slide's clip was made again for a late overlay";
    EXPECT_TRUE(slideSeeks().empty()) << "the slide's clip moved for a late overlay";
}

// B's only base is a video whose media does not exist yet, so slide number 2 leaves the player
// loading and off B. It lands on B once the media arrives and the availability notification is
// handled.
TEST_F(ManagedVideoPlayerTest, NewContentWaitsAtItsTargetUntilTheMediaOfItArrives) {
    if (!haveFFmpeg())
        GTEST_SKIP() << "no ffmpeg to make the clip";
    manager = PlaybackManager::make(composition, 0);
    player = std::make_unique<ManagedPlayer>(manager, "Stage");
    GScreenState state;
    state.compstate = slides({"A", "B"});
    (*state.compstate->slide)["B"].bases = OrderedSet<std::string>{"V"};
    (*state.compstate->slide)["B"].base =
        IdentifierMap<LayerState>{{"V", LayerState{.kind = LayerKind::videoFile, .media = "new.mov"}}};
    state.slideNumber = 2;
    apply(state);
    EXPECT_TRUE(player->playbackReport().isLoading.value_or(false));
    EXPECT_NE(manager->currentSlide()->identifier(), "B") << "the target waits for its video";

    // Later pushes that name no slide (the same content again, a seek) keep the waiting target.
    GScreenState again;
    // The same content again with no slide named: the waiting target B must survive it, and the
    // seek after it too.
    again.compstate = state.compstate;
    apply(again);
    GScreenState seek;
    seek.seek = 0.5;
    apply(seek);
    EXPECT_TRUE(player->playbackReport().isLoading.value_or(false));

    media->available["new.mov"] = test::testClip(2).value();
    NotificationCenter::defaultCenter().post(MediaResolver::mediaAvailabilityDidChangeNotification, nullptr);
    main.queue.drain();
    readPlayedVideoFacts();
    EXPECT_FALSE(player->playbackReport().isLoading.value_or(true));
    EXPECT_EQ(manager->currentSlide()->identifier(), "B");
    // A FakeVideoQueue as B's base shows that the video source was made from new.mov once it
    // arrived.
    EXPECT_TRUE(std::dynamic_pointer_cast<test::FakeVideoQueue>(manager->slideQueue()->base()));
}

// A player that shows nothing yet (just started, or resuming its last state after a restart) takes
// a show straight to the slide it is sent: it waits for that slide's media there and reports that
// slide meanwhile, and the show's first slide is neither shown nor among the media it needs soon.
TEST_F(ManagedVideoPlayerTest, AStartedPlayerWaitsOnTheSlideItIsSentNotOnTheFirst) {
    // Starts from an empty composition, so the player shows nothing yet. No clip is decoded here,
    // which is why ffmpeg is not required.
    manager = PlaybackManager::make(Composition::make(media, {}, slides({})), 0);
    player = std::make_unique<ManagedPlayer>(manager, "Stage");
    GScreenState state;
    state.compstate = slides({"A", "B", "C", "D", "E"});
    for (const std::string identifier : {"A", "B", "C", "D", "E"}) {
        auto& slide = (*state.compstate->slide)[identifier];
        slide.bases = OrderedSet<std::string>{"V"};
        slide.base = IdentifierMap<LayerState>{
            {"V", LayerState{.kind = LayerKind::videoFile, .media = identifier + ".mov"}}};
    }
    state.slideNumber = 2;
    apply(state);
    EXPECT_TRUE(player->playbackReport().isLoading.value_or(false));
    // B is current at once even though its video is missing, and the report gives its zero-based
    // number, 1.
    EXPECT_EQ(manager->currentSlide()->identifier(), "B");
    EXPECT_EQ(player->playbackReport().slideNumber, 1);
    ASSERT_TRUE(media->needed.contains(manager.get()));
    // The first `nearCount` names are the media needed soon. They start at the target B and run
    // forward through D, and A.mov is not among them.
    const auto& [needed, nearCount] = media->needed.at(manager.get());
    EXPECT_EQ(std::vector(needed.begin(), needed.begin() + std::ptrdiff_t(nearCount)),
              (std::vector<std::string>{"B.mov", "C.mov", "D.mov"}));
}

// At 50 Hz the period is 0.02 s. If the clock starts at t, the refresh falls due at t+0.02, and
// the slide's queue must be pulled once, for the picture at t+0.04.
TEST_F(ManagedVideoPlayerTest, TheHeadlessOutputAsksForThePictureOfTheComingRefresh) {
    if (!haveFFmpeg())
        GTEST_SKIP() << "no ffmpeg to make the clip";
    media->available["clip.mov"] = test::testClip(2).value();
    addBase("S1", "B1", LayerState{.kind = LayerKind::videoFile, .media = "clip.mov"});
    manager = PlaybackManager::make(composition, 0);
    player = std::make_unique<ManagedPlayer>(manager, "Stage");
    readPlayedVideoFacts();
    HeadlessOutput output(*player, HeadlessOutputSize{.width = 64, .height = 36, .refreshRate = 50});
    const double refreshed = std::chrono::duration<double>(main.clock.now()).count() + 0.02;
    main.clock.advance(Seconds(0.02));
    main.queue.drain();
    auto queue = std::dynamic_pointer_cast<test::FakeVideoQueue>(manager->slideQueue()->base());
    ASSERT_TRUE(queue);
    ASSERT_EQ(queue->pulledAt.size(), 1u);
    EXPECT_DOUBLE_EQ(queue->pulledAt.front(), refreshed + 0.02) << "one period after the refresh";
}

// Two screens of one player over one media container, sent a show whose first slide shows a still
// from another host; the host serves another picture under the same address between states.
class RemoteStillStatesTest : public test::ContainerPlaybackTest {
protected:
    // Two screens with their own managers, both starting from an empty composition in the shared
    // container. S1's base layer L is a still read from a local HTTP server; S2 to S4 use a gray
    // local picture.
    RemoteStillStatesTest() {
        HTTPRouter router;
        router.add("/still.png", [this](const HTTPRequest&) -> HTTPReply {
            // Counted before the lock; the count is atomic, and `served` is read under the same
            // mutex that serve() writes it under.
            ++requests;
            std::lock_guard lock(mutex);
            return HTTPResponse(200, "image/png", served);
        });
        server = std::make_unique<HTTPServer>(std::move(router));
        // Listening on port 0 lets the system choose a port; the URL is built from the port that
        // listen returns.
        name = "http://127.0.0.1:" + std::to_string(server->listen("127.0.0.1", 0)) + "/still.png";
        auto made = makeComposition(slides({"S1", "S2", "S3", "S4"}));
        writeImage("local.png", Qt::gray);
        for (const char* slide : {"S1", "S2", "S3", "S4"})
            made->slide(slide)->insertBaseLayer(
                "L",
                LayerState{.kind = LayerKind::imageFile,
                           .media = slide == std::string("S1") ? name : "local.png"},
                0, nullptr);
        // Captured once, so each send of the show carries the same content.
        show = made->state();
        for (auto& screen : screens) {
            screen.manager = PlaybackManager::make(makeComposition({}), 0);
            screen.player = std::make_unique<ManagedPlayer>(screen.manager, "Stage");
        }
    }

    void serve(QRgb colour) {
        std::lock_guard lock(mutex);
        served = testing::pngPicture(QColor::fromRgba(colour), 8, 8);
    }
    // Each screen takes the state, as each is sent it, and its media settle.
    void send(const GScreenState& state) {
        for (auto& screen : screens)
            screen.player->applyRemoteState(state);
        auto& images = container->extension<ImageMediaCache>();
        ASSERT_TRUE(runMainUntil([&] { return !images.requests().isInProgress(MediaName{name}); }));
        mainThread.queue.drain();
    }
    // Empty when the screen has no slide queue or no base source yet; otherwise the colour its
    // base shows.
    std::optional<QRgb> shown(std::size_t screen) const {
        auto* queue = screens[screen].manager->slideQueue();
        return queue && queue->base() ? test::shownColour(*queue->base()) : std::nullopt;
    }

    struct Screen {
        std::shared_ptr<PlaybackManager> manager;
        std::unique_ptr<ManagedPlayer> player;
    };
    std::mutex mutex;
    std::string served;
    std::atomic<int> requests = 0;
    std::unique_ptr<HTTPServer> server;
    std::string name;
    CompositionState show;
    Screen screens[2];
};

// While a screen shows or prepares the still, states that keep it (the show sent again, the same
// slide again, the slide after it) ask its host nothing however many screens take them; once the
// screens moved away, the state that comes back to it shows what the host serves now, read once.
TEST_F(RemoteStillStatesTest, AStillFromAnotherHostIsReadAnewWhenAStateComesBackToIt) {
    for (const std::uint32_t seed : testSeeds(1, 3)) {
        std::mt19937 random(seed);
        const auto colour = [&] {
            return qRgb(int(random() % 256), int(random() % 256), int(random() % 256));
        };
        // Each colour draws three bytes from the seed's generator, so a seed repeats its colours.
        QRgb expected = colour();
        serve(expected);
        int asked = requests;
        send(GScreenState{.compstate = show, .slideNumber = 1});
        // One request for two screens: the second screen must reuse the first one's read.
        EXPECT_EQ(requests - asked, 1) << "seed " << seed << ": asked once for every screen";
        asked = requests;
        for (int round = 0; round < 4; ++round) {
            const std::string where = "seed " + std::to_string(seed) + ", round " + std::to_string(round);
            // Checks the colour served before the previous round came back to the still (or before
            // the first send).
            for (std::size_t screen = 0; screen < 2; ++screen)
                EXPECT_EQ(shown(screen), expected) << where << ", screen " << screen;
            // The host now serves a new picture under the same address, which the quiet states
            // below must not fetch.
            serve(colour());
            // Zero to three quiet states, each of them one that keeps the still.
            for (int quiet = int(random() % 4); quiet > 0; --quiet) {
                switch (random() % 3) {
                case 0:
                    send(GScreenState{.compstate = show, .slideNumber = 1});
                    break;
                case 1:
                    send(GScreenState{.slideNumber = 1});
                    break;
                default:
                    send(GScreenState{.slideNumber = 2});
                    send(GScreenState{.slideNumber = 1});
                }
                EXPECT_EQ(requests, asked) << where << ": asked while the still is shown";
            }
            expected = colour();
            serve(expected);
            // Slide 4 moves both screens away from the still; coming back to slide 1 must read it
            // once, in its new colour.
            send(GScreenState{.slideNumber = 4});
            send(GScreenState{.slideNumber = 1});
            EXPECT_EQ(requests - asked, 1) << where << ": asked once for every screen";
            asked = requests;
        }
        // The next seed starts away from the still.
        send(GScreenState{.slideNumber = 4});
    }
}

} // namespace
} // namespace tandrel
