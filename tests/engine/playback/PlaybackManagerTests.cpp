// The playback manager: the canvas it lays out, slide navigation, volume from track and mute, the
// holds on its tree's rate, and its resets (a reload keeps the playing state and the slide; a stall
// reloads only the manager whose media stalled, with growing pauses).

#include "PlaybackFixture.h"

#include "engine/playback/FrameSourceAVQueue.h"
#include "engine/playback/FrameSourcePlayer.h"
#include "engine/playback/FrameSourceSlideQueue.h"
#include "engine/playback/LayerMedia.h"
#include "engine/playback/MediaNeedOrder.h"
#include "engine/playback/PlaybackManager.h"
#include "media/MediaContainer.h"
#include "media/RemoteMediaBase.h"
#include "model/MediaResolver.h"
#include "model/foundation/SystemLog.h"
#include "model/foundation/Topic.h"
#include "support/Eventually.h"
#include "support/LiveStreamHost.h"
#include "support/Seeds.h"
#include "support/VideoClips.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

namespace tandrel::test {
namespace {

class PlaybackManagerTest : public PlaybackTest {
protected:
    PlaybackManagerTest() {
        composition->insertSlide("S3", SlideState{}, 2, nullptr);
        previousSink = setLogSink([this](std::string_view line) { logLines.emplace_back(line); });
    }
    ~PlaybackManagerTest() override {
        setLogSink(previousSink);
        LayerMedia::setVideoSourceFactory({});
    }

    std::string currentSlideID(const PlaybackManager& manager) const {
        auto slide = manager.currentSlide();
        return slide ? slide->identifier() : "none";
    }
    // Posts a stall of the media the manager's slide queue plays and runs the main queue.
    void stall(const PlaybackManager& manager) {
        NotificationCenter::defaultCenter().post(FrameSourceAVQueue::pipelineStalledNotification,
                                                 manager.slideQueue()->base().get());
        main.queue.drain();
    }
    std::size_t logged(std::string_view text) const {
        return std::size_t(std::count_if(logLines.begin(), logLines.end(), [&](const std::string& line) {
            return line.find(".playback: ") != std::string::npos && line.find(text) != std::string::npos;
        }));
    }

    LogSink previousSink;
    std::vector<std::string> logLines;
};

TEST_F(PlaybackManagerTest, CanvasRectFitsTheForcedAspectRatioInsideTheSceneRect) {
    struct Case {
        Rect scene;
        double scale;
        std::optional<double> ratio;
        Rect canvas;
    };
    const Case cases[] = {
        {{0.5, 0.25, 99.5, 50.2}, 1, std::nullopt, {0, 0, 100, 51}}, // origin down, size up
        {{0, 0, 1920, 1200}, 1, 16.0 / 9, {10, 65, 1900, 1069}},     // height from the width
        {{0, 0, 1920, 1080}, 1, 4.0 / 3, {253, 10, 1414, 1060}},     // width from the height
        {{0, 0, 1920, 1200}, 2, 16.0 / 9, {20, 71, 1880, 1058}},     // the inset follows the scale
    };
    auto manager = PlaybackManager::make(composition, 0);
    for (const Case& c : cases) {
        manager->setRenderingScaleFactor(c.scale);
        manager->setForcedAspectRatio(c.ratio);
        manager->setSceneRect(c.scene);
        EXPECT_EQ(manager->canvasRect(), c.canvas) << c.scene.width << " × " << c.scene.height;
        EXPECT_EQ(manager->compositionFrameSource()->canvasInfo().rect, c.canvas);
    }

    // An equal scene rectangle pushes nothing: what the tree was given otherwise stays.
    manager->compositionFrameSource()->modifyCanvasInfo([](CanvasInfo& info) { info.rect = {0, 0, 8, 8}; });
    manager->setSceneRect(cases[3].scene);
    EXPECT_EQ(manager->compositionFrameSource()->canvasInfo().rect, (Rect{0, 0, 8, 8}));
    manager->setPlayerID("P1");
    EXPECT_EQ(manager->compositionFrameSource()->canvasInfo().playerID, "P1");
    EXPECT_EQ(manager->compositionFrameSource()->canvasInfo().rect, cases[3].canvas);
}

TEST_F(PlaybackManagerTest, TheMeasuredRefreshRateReachesTheTree) {
    auto manager = PlaybackManager::make(composition, 0);
    EXPECT_EQ(manager->canvasInfo().measuredRefreshRate, 60);
    manager->setMeasuredRefreshRate(50);
    EXPECT_EQ(manager->compositionFrameSource()->canvasInfo().measuredRefreshRate, 50);
    EXPECT_EQ(manager->slideQueue()->canvasInfo().measuredRefreshRate, 50);
}

TEST_F(PlaybackManagerTest, GoToSlideByNumber) {
    auto manager = PlaybackManager::make(composition, 0);
    EXPECT_EQ(currentSlideID(*manager), "S1");
    struct Case {
        std::optional<std::int64_t> number;
        std::string slide;
    };
    const Case cases[] = {{2, "S2"}, {std::nullopt, "S2"}, {0, "S1"}, {3, "S3"}, {4, "S1"}, {3, "S3"},
                          {-7, "S1"}};
    for (const Case& c : cases) {
        manager->goToSlide(c.number, std::nullopt);
        EXPECT_EQ(currentSlideID(*manager), c.slide) << c.number.value_or(-100);
        EXPECT_EQ(manager->canvasInfo().slideID, c.slide);
    }
}

TEST_F(PlaybackManagerTest, NeighboursWrapAroundUnlikeTheQueue) {
    auto manager = PlaybackManager::make(composition, 0);
    EXPECT_EQ(manager->slideAfter(slide("S1")), slide("S2"));
    EXPECT_EQ(manager->slideAfter(slide("S3")), slide("S1"));
    EXPECT_EQ(manager->slideQueue()->slideAfter(slide("S3")), nullptr);
    EXPECT_EQ(manager->slideBefore(slide("S1")), slide("S3"));
    EXPECT_EQ(manager->slideBefore(slide("S2")), slide("S1"));
    auto other = Composition::make(
        media, scene, CompositionState{.items = OrderedSet<ItemID>{ItemID{.slide = std::string("X")}}});
    EXPECT_EQ(manager->slideAfter(other->slide("X")), nullptr);
    EXPECT_EQ(manager->slideBefore(nullptr), nullptr);
}

TEST_F(PlaybackManagerTest, ASlideOfAnotherCompositionIsRefusedAndLogged) {
    auto manager = PlaybackManager::make(composition, 0);
    auto other = Composition::make(
        media, scene, CompositionState{.items = OrderedSet<ItemID>{ItemID{.slide = std::string("X")}}});
    manager->goToSlide(2, std::nullopt);
    manager->updateLoadingState(false, other->slide("X"), std::nullopt);
    manager->updatePlayingState();
    EXPECT_EQ(currentSlideID(*manager), "S2");
    EXPECT_EQ(logged("Cannot go to a slide that does not belong to the played composition"), 1u);
}

TEST_F(PlaybackManagerTest, VolumeFollowsTrackAndMute) {
    auto manager = PlaybackManager::make(composition, 0);
    int announced = 0;
    ScopedObserver observer(std::string(PlaybackManager::currentSlideDidChangeNotification), manager.get(),
                            [&](const Notification&) { ++announced; });
    struct Case {
        SpecialTrack track;
        bool mute;
        float volume;
    };
    const Case cases[] = {{SpecialTrack::playback, false, 1}, {SpecialTrack::blank, false, 0},
                          {SpecialTrack::id, false, 0},       {SpecialTrack::playback, false, 1},
                          {SpecialTrack::playback, true, 0},  {SpecialTrack::id, true, 0}};
    for (const Case& c : cases) {
        manager->setCurrentTrack(c.track);
        manager->setMute(c.mute);
        EXPECT_EQ(manager->compositionFrameSource()->volume(), c.volume);
        EXPECT_EQ(manager->slideQueue()->volume(), c.volume);
    }
    EXPECT_EQ(announced, 4); // one per change of track
}

TEST_F(PlaybackManagerTest, HoldsStopTheTreeAndARequestWaitsForTheNextPlayingUpdate) {
    auto manager = PlaybackManager::make(composition, 0);
    EXPECT_FALSE(manager->isLoading());
    EXPECT_EQ(manager->compositionFrameSource()->rate(), 1);

    manager->updateLoadingState(false, slide("S3"), std::nullopt);
    EXPECT_EQ(currentSlideID(*manager), "S1");
    manager->setFrozen(true);
    manager->updatePlayingState();
    EXPECT_EQ(currentSlideID(*manager), "S3");
    EXPECT_EQ(manager->compositionFrameSource()->rate(), 0);
    EXPECT_EQ(manager->slideQueue()->rate(), 0);

    manager->setFrozen(false);
    manager->setPaused(true);
    manager->updatePlayingState();
    EXPECT_EQ(manager->compositionFrameSource()->rate(), 0);
    manager->setPaused(false);
    manager->updatePlayingState();
    EXPECT_EQ(manager->compositionFrameSource()->rate(), 1);
}

TEST_F(PlaybackManagerTest, AReloadKeepsThePlayingStateAndTheSlideAndFollowsTheNewTree) {
    for (bool frozen : {false, true}) {
        auto manager = PlaybackManager::make(composition, 0);
        manager->goToSlide(2, std::nullopt);
        manager->setFrozen(frozen);
        manager->updatePlayingState();
        auto oldTree = manager->compositionFrameSource();

        manager->reloadComposition();
        ASSERT_NE(manager->compositionFrameSource(), oldTree);
        EXPECT_EQ(manager->composition(), composition) << "a document's composition stays itself";
        EXPECT_EQ(currentSlideID(*manager), "S2") << frozen;
        EXPECT_EQ(manager->compositionFrameSource()->rate(), frozen ? 0 : 1);

        // The new tree's slide changes are announced.
        int announced = 0;
        ScopedObserver observer(std::string(PlaybackManager::currentSlideDidChangeNotification),
                                manager.get(), [&](const Notification&) { ++announced; });
        manager->goToSlide(3, std::nullopt);
        EXPECT_EQ(announced, 1);
    }
}

// A failing source reloads only itself: a stall gives the layer playing that media a new base, and
// the slide's other layers, the slide, the tree and the other managers go on as they were. Each
// failing media keeps its own pauses, so two failing at once are each retried on their own rhythm.
TEST_F(PlaybackManagerTest, AStallReloadsOnlyItsOwnLayerWithPausesOfItsOwn) {
    if (!haveFFmpeg())
        GTEST_SKIP() << "no ffmpeg to make the clips";
    LayerMedia::setVideoSourceFactory(
        [](VideoQueueSource::Item first) { return std::make_shared<FakeVideoQueue>(std::move(first)); });
    media->available["base.mp4"] = testClip(2).value();
    media->available["other.mp4"] = testClip(3).value();
    addBase("S3", "B", LayerState{.kind = LayerKind::videoFile, .media = "base.mp4"});
    addOverlay("O", LayerState{.visibleOn = IdentifierMap<bool>{{"S3", true}},
                               .kind = LayerKind::videoFile,
                               .media = "other.mp4"});
    auto stalled = PlaybackManager::make(composition, 0);
    auto other = PlaybackManager::make(composition, 1);
    readVideoFacts();
    stalled->goToSlide(3, std::nullopt);
    main.queue.drain();
    const auto tree = stalled->compositionFrameSource();
    const auto otherTree = other->compositionFrameSource();
    const auto overlayOf = [&] { return tree->overlays().at(0)->base(); };
    const auto baseOf = [&] { return stalled->slideQueue()->base(); };
    ASSERT_TRUE(std::dynamic_pointer_cast<FakeVideoQueue>(baseOf()));
    ASSERT_TRUE(std::dynamic_pointer_cast<FakeVideoQueue>(overlayOf()));
    const auto stallOf = [&](const std::shared_ptr<FrameSource>& source) {
        NotificationCenter::defaultCenter().post(FrameSourceAVQueue::pipelineStalledNotification,
                                                 source.get());
        main.queue.drain();
    };

    auto base = baseOf();
    auto overlay = overlayOf();
    std::dynamic_pointer_cast<FakeVideoQueue>(base)->seeks.clear();
    stallOf(overlay); // the first reload runs at once
    EXPECT_NE(overlayOf(), overlay);
    EXPECT_EQ(baseOf(), base) << "the slide's clip was made again";
    EXPECT_TRUE(std::dynamic_pointer_cast<FakeVideoQueue>(base)->seeks.empty())
        << "the slide's clip started over";
    EXPECT_EQ(stalled->compositionFrameSource(), tree);
    EXPECT_EQ(currentSlideID(*stalled), "S3");
    EXPECT_EQ(logged("AV Queue Pipeline Stalled"), 1u);

    // Stalls that keep coming wait 1, 2, 4 ... seconds; one during a pause adds nothing. The slide's
    // clip stalling meanwhile is reloaded at once: its pauses are its own.
    bool baseStalled = false;
    for (double pause : {1.0, 2.0, 4.0}) {
        overlay = overlayOf();
        stallOf(overlay);
        stallOf(overlay);
        if (!std::exchange(baseStalled, true)) {
            stallOf(base);
            EXPECT_NE(baseOf(), base) << "the slide's clip waited for the overlay's pause";
            base = baseOf();
        }
        main.clock.advance(Seconds(pause * 0.9));
        main.queue.drain();
        EXPECT_EQ(overlayOf(), overlay) << pause;
        main.clock.advance(Seconds(pause * 0.2));
        main.queue.drain();
        EXPECT_NE(overlayOf(), overlay) << pause;
        EXPECT_EQ(baseOf(), base) << pause;
    }
    EXPECT_EQ(logged("AV Queue Pipeline Stalled"), 5u);

    // After a calm spell the next stall reloads at once again.
    main.clock.advance(Seconds(PlaybackManager::stallCalmSeconds + 10));
    overlay = overlayOf();
    stallOf(overlay);
    EXPECT_NE(overlayOf(), overlay);
    EXPECT_EQ(baseOf(), base);
    EXPECT_EQ(stalled->compositionFrameSource(), tree);
    EXPECT_EQ(other->compositionFrameSource(), otherTree);
}

TEST_F(PlaybackManagerTest, ACleanedStagingAreaReloadsEveryManager) {
    auto first = PlaybackManager::make(composition, 0);
    auto second = PlaybackManager::make(composition, 1);
    auto firstTree = first->compositionFrameSource();
    auto secondTree = second->compositionFrameSource();
    NotificationCenter::defaultCenter().post(MediaContainer::didCleanStagingAreaNotification, nullptr);
    main.queue.drain();
    EXPECT_NE(first->compositionFrameSource(), firstTree);
    EXPECT_NE(second->compositionFrameSource(), secondTree);
    EXPECT_EQ(logged("Cleaned staging area"), 2u);
}

TEST_F(PlaybackManagerTest, RestartingAnOverlaySeeksOnlyThatOverlay) {
    if (!haveFFmpeg())
        GTEST_SKIP() << "no ffmpeg to make the clips";
    std::vector<std::shared_ptr<FakeVideoQueue>> queues;
    LayerMedia::setVideoSourceFactory([&](VideoQueueSource::Item first) {
        queues.push_back(std::make_shared<FakeVideoQueue>(std::move(first)));
        return queues.back();
    });
    media->available["clip.mp4"] = testClip(2).value();
    addOverlay("A", LayerState{.kind = LayerKind::videoFile, .media = "clip.mp4"});
    addOverlay("B", LayerState{.kind = LayerKind::videoFile, .media = "clip.mp4"});
    auto manager = PlaybackManager::make(composition, 0);
    readVideoFacts();
    auto queueOf = [&](std::size_t overlay) {
        return std::dynamic_pointer_cast<FakeVideoQueue>(
            manager->compositionFrameSource()->overlays().at(overlay)->base());
    };
    ASSERT_TRUE(queueOf(0) && queueOf(1));
    queueOf(0)->seeks.clear();
    queueOf(1)->seeks.clear();
    manager->restartOverlayLayer("B", 1.5);
    manager->restartOverlayLayer("none", 1);
    EXPECT_TRUE(queueOf(0)->seeks.empty());
    EXPECT_EQ(queueOf(1)->seeks, (std::vector<double>{1.5}));
}

TEST_F(PlaybackManagerTest, ResettingErrorsClearsThoseOfEveryLayer) {
    media->failures["gone.png"] = MediaResolver::LoadError{"gone"};
    LayerState state;
    state.kind = LayerKind::imageFile;
    state.media = "gone.png";
    std::vector<std::shared_ptr<Layer>> layers{addBase("S1", "A", state), addBase("S3", "B", state),
                                               addOverlay("O", state)};
    for (const auto& layer : layers)
        layer->mediaURL();
    auto manager = PlaybackManager::make(composition, 0);
    manager->updateLoadingState(false, nullptr, std::nullopt);
    for (const auto& layer : layers)
        EXPECT_TRUE(layer->loadError()) << layer->identifier();
    // A retry asks a store that has forgotten the failure (a new one after the clean-up).
    media->failures.clear();
    manager->updateLoadingState(true, nullptr, std::nullopt);
    for (const auto& layer : layers)
        EXPECT_FALSE(layer->loadError()) << layer->identifier();
}

// However the slide on screen changes (a slide number forward or back, a jump, the tree moving on
// by itself, a reload), the store hears at once what the slide about to show, the one on screen and
// those after them need: a clip that found no room while its slide was far is asked for again as it
// comes near, and what none of them needs may give way to it.
TEST_F(PlaybackManagerTest, TheStoreHearsWhatTheSlidesNearTheShownOneNeedHoweverItChanges) {
    composition->insertSlide("S4", SlideState{}, 3, nullptr);
    composition->insertSlide("S5", SlideState{}, 4, nullptr);
    for (int index = 1; index <= 5; ++index) {
        const std::string name = "s" + std::to_string(index) + ".png";
        addBase("S" + std::to_string(index), "B", LayerState{.kind = LayerKind::imageFile, .media = name});
        media->available[name] = std::filesystem::path("/pictures") / name;
    }
    auto manager = PlaybackManager::make(composition, 0);
    const std::pair<const char*, std::function<void()>> moves[] = {
        {"a slide number forward", [&] { manager->goToSlide(2, std::nullopt); }},
        {"a jump forward", [&] { manager->goToSlide(5, std::nullopt); }},
        {"a slide number back", [&] { manager->goToSlide(4, std::nullopt); }},
        {"a jump back", [&] { manager->goToSlide(1, std::nullopt); }},
        {"the tree on its own",
         [&] { manager->compositionFrameSource()->goToSlide(slide("S3"), std::nullopt); }},
        {"a reload", [&] { manager->reloadComposition(); }},
    };
    for (const auto& [what, move] : moves) {
        move();
        main.queue.drain();
        const MediaNeedOrder order =
            MediaNeedOrder::of(*composition, manager->targetSlide(), manager->currentSlide(), std::nullopt);
        ASSERT_TRUE(media->needed.contains(manager.get())) << what;
        EXPECT_EQ(media->needed.at(manager.get()), std::pair(order.media, order.nearCount))
            << what << ", on " << currentSlideID(*manager);
    }
    manager.reset();
    EXPECT_TRUE(media->needed.empty()) << "a manager that goes withdraws its needs";
}

// A stream that cannot be reached fails once it plays: every layer that plays it carries why, as a file that
// cannot be read does (the lists mark such layers), and other layers carry nothing.
TEST_F(PlaybackManagerTest, AStreamThatFailsWhilePlayingMarksTheLayersThatPlayIt) {
    const std::string address = "http://127.0.0.1:9/none.mp4";
    media->available[address] = MediaResolver::Location(address);
    const LayerState stream{.name = "Stream", .kind = LayerKind::videoStream, .media = address};
    auto played = addBase("S1", "A", stream);
    auto elsewhere = addOverlay("O", stream);
    auto blank = addBase("S2", "B", LayerState{.kind = LayerKind::blank});
    auto manager = PlaybackManager::make(composition, 0);
    manager->goToSlide(1, std::nullopt);
    manager->updatePlayingState();
    ASSERT_TRUE(eventually(main.queue, [&] { return played->loadError().has_value(); }));
    EXPECT_FALSE(played->loadError()->description.empty());
    EXPECT_EQ(elsewhere->loadError(), played->loadError());
    EXPECT_FALSE(blank->loadError());
}

// A stream that cannot be reached fails again in each base a reload makes. The first failure reloads
// its layer at once; on screen it is retried for as long as it is shown, the pauses doubling from a
// second to the longest the settings allow and staying there (its host may come back at any time).
// Made ready beside the slide shown it is not retried, until the show moves onto it.
TEST_F(PlaybackManagerTest, AStreamOnScreenIsRetriedForEverWithPausesGrowingToTheLongest) {
    const std::string address = "http://127.0.0.1:9/none.mp4";
    media->available[address] = MediaResolver::Location(address);
    auto played =
        addBase("S1", "A", LayerState{.name = "Stream", .kind = LayerKind::videoStream, .media = address});
    addBase("S2", "B", LayerState{.kind = LayerKind::blank});
    const double longest = RemoteMediaSettings{}.longestRetryPause;
    // Whether the stream of the manager's tree has failed on screen, or made ready as a neighbour.
    const auto streamFailed = [](const PlaybackManager& manager, bool onScreen) {
        const FrameSourceSlideQueue* queue = manager.slideQueue();
        std::vector<std::shared_ptr<FrameSource>> sources;
        if (onScreen)
            sources.push_back(queue->base());
        else
            for (const auto& [key, preloaded] : queue->preloadedBases())
                sources.push_back(preloaded);
        return std::any_of(sources.begin(), sources.end(), [](const std::shared_ptr<FrameSource>& source) {
            auto video = std::dynamic_pointer_cast<FrameSourceAVQueue>(source);
            return video && video->player().status() == av::QueuePlayer::Status::failed;
        });
    };
    // Runs `seconds` of the fake clock in half-second steps, each once the tree's stream has failed
    // again; the moments of the resets, in seconds from the start.
    const auto resetMoments = [&](PlaybackManager& manager, bool onScreen, double seconds) {
        std::vector<double> moments;
        for (double now = 0; now <= seconds; now += 0.5) {
            EXPECT_TRUE(eventually(main.queue, [&] { return streamFailed(manager, onScreen); })) << now;
            main.queue.drain();
            for (std::size_t reset = moments.size(); reset < logged("AV Queue Pipeline Stalled"); ++reset)
                moments.push_back(now);
            main.clock.advance(Seconds(0.5));
            main.queue.drain();
        }
        return moments;
    };

    auto onScreen = PlaybackManager::make(composition, 0);
    onScreen->goToSlide(1, std::nullopt);
    const std::vector<double> moments = resetMoments(*onScreen, true, 6 * longest);
    ASSERT_GE(moments.size(), 2u);
    double pause = PlaybackManager::firstStallPauseSeconds;
    for (std::size_t reset = 1; reset < moments.size(); ++reset, pause = std::min(2 * pause, longest))
        EXPECT_NEAR(moments[reset] - moments[reset - 1], pause, 0.6) << "reset " << reset;
    EXPECT_GE(moments.back(), 5 * longest) << "the resets went on";
    EXPECT_TRUE(onScreen->playbackFailure(*played));
    onScreen.reset();

    logLines.clear();
    played->clearLoadError();
    auto beside = PlaybackManager::make(composition, 0);
    beside->goToSlide(2, std::nullopt);
    EXPECT_EQ(resetMoments(*beside, false, 2 * longest).size(), 0u) << "a neighbour made ready is reloaded";
    EXPECT_EQ(currentSlideID(*beside), "S2");
    EXPECT_TRUE(played->loadError());
    beside->goToSlide(1, std::nullopt);
    main.queue.drain();
    EXPECT_EQ(resetMoments(*beside, true, 2).size(), 2u) << "shown, it is tried again";
}

// Each opening of a stream asks its host once, however the host fails. A slide shows a live stream
// with sound under a looping clip: the stream is not opened a second time beside the slide that
// shows it, and each reload of its layer (the host refusing, hanging or breaking off its stream, in
// a seeded order) connects once, while the clip plays on in the source it started in.
TEST_F(PlaybackManagerTest, EachReloadOfAStreamAsksItsHostOnceWhileTheSlidesClipPlaysOn) {
    using Answer = testing::LiveStreamHost::Answer;
    const auto clip = testClip(2);
    const auto stream =
        sharedClip("manager-live.ts", "sine=f=440:r=48000:d=60[out1];color=c=green:s=32x32:r=25:d=60[out0]",
                   "-c:v mpeg2video -g 10 -c:a mp2 -f mpegts");
    ASSERT_TRUE(clip && stream) << "ffmpeg made no clip";
    std::ifstream file(*stream, std::ios::binary);
    testing::LiveStreamHost host(std::string(std::istreambuf_iterator<char>(file), {}), 60);
    ASSERT_TRUE(host.comeBack());
    media->available[host.url()] = MediaResolver::Location(host.url());
    media->available["clip.mov"] = *clip;
    // Held on its last picture when it breaks off: a looping one would open its next round then.
    addBase("S1", "A",
            LayerState{.name = "Stream",
                       .kind = LayerKind::videoStream,
                       .media = host.url(),
                       .end = LayerEnding::showLastFrame});
    addOverlay("O", LayerState{.name = "Clip", .kind = LayerKind::videoFile, .media = "clip.mov"});
    readVideoFacts();
    auto manager = PlaybackManager::make(composition, 0);
    manager->goToSlide(1, std::nullopt);
    manager->updatePlayingState();
    const auto streamPlayer = [&]() -> av::QueuePlayer* {
        auto* queue = dynamic_cast<FrameSourceAVQueue*>(manager->slideQueue()->base().get());
        return queue ? &queue->player() : nullptr;
    };
    const auto settled = [&] {
        const av::QueuePlayer* player = streamPlayer();
        return player && player->status() != av::QueuePlayer::Status::unknown;
    };
    ASSERT_TRUE(eventually(main.queue, settled));
    ASSERT_EQ(streamPlayer()->status(), av::QueuePlayer::Status::readyToPlay) << streamPlayer()->error();
    EXPECT_EQ(host.connections(), 1) << "the stream shown was opened again beside it";
    const auto& overlays = manager->compositionFrameSource()->overlays();
    ASSERT_EQ(overlays.size(), 1u);
    const std::shared_ptr<FrameSource> clipSource = overlays.front()->base();
    auto* clipQueue = dynamic_cast<FrameSourceAVQueue*>(clipSource.get());
    ASSERT_TRUE(clipQueue);

    const auto reloads = [&] { return int(logged("AV Queue Pipeline Stalled")); };
    for (const std::uint32_t seed : testSeeds({1, 2})) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        std::vector<Answer> answers{Answer::refuse, Answer::hang, Answer::drop, Answer::stream};
        std::shuffle(answers.begin(), answers.end(), random);
        for (const Answer answer : answers) {
            const auto dropAfter = std::uniform_int_distribution<std::size_t>(1, 800)(random) * 188;
            SCOPED_TRACE("answered " + std::to_string(int(answer)) + ", cut after " +
                         std::to_string(dropAfter));
            host.answer(answer, dropAfter);
            const int connectionsBefore = host.connections(), reloadsBefore = reloads();
            // A stall reloads the layer, at once or after the pause its last reload left.
            stall(*manager);
            for (int second = 0; reloads() == reloadsBefore && second < 120; ++second) {
                main.clock.advance(Seconds(1));
                main.queue.drain();
            }
            ASSERT_EQ(reloads(), reloadsBefore + 1);
            if (answer == Answer::hang) {
                ASSERT_TRUE(eventually(main.queue, [&] { return host.connections() > connectionsBefore; }));
                host.answer(Answer::refuse);
            }
            // The failure may reload it again at once: every reload connected once.
            EXPECT_TRUE(eventually(main.queue,
                                   [&] {
                                       return settled() && host.connections() - connectionsBefore ==
                                                               reloads() - reloadsBefore;
                                   }))
                << host.connections() - connectionsBefore << " connections for " << reloads() - reloadsBefore
                << " reloads";
            EXPECT_EQ(overlays.front()->base(), clipSource) << "the clip was reloaded";
            EXPECT_NE(clipQueue->player().status(), av::QueuePlayer::Status::failed);
            if (HasFailure())
                return;
        }
    }
}

// Media on its way: the fake store holds neither a file nor a failure for a name until the test
// says the download ended.
class MediaArrivalTest : public PlaybackManagerTest {
protected:
    MediaArrivalTest() {
        LayerMedia::setVideoSourceFactory([this](VideoQueueSource::Item first) {
            queues.push_back(std::make_shared<FakeVideoQueue>(std::move(first)));
            return queues.back();
        });
    }
    static LayerState video(const std::string& name) {
        return LayerState{.kind = LayerKind::videoFile, .media = name};
    }
    void downloadEnded(const std::string& name, bool succeeded = true) {
        if (succeeded)
            media->available[name] = testClip(2).value();
        else
            media->failures[name] = MediaResolver::LoadError{"Loading media failed."};
        NotificationCenter::defaultCenter().post(MediaResolver::mediaAvailabilityDidChangeNotification,
                                                 nullptr);
        main.queue.drain();
        readVideoFacts();
    }
    static bool playsVideo(const std::shared_ptr<FrameSource>& base) {
        return std::dynamic_pointer_cast<FakeVideoQueue>(base) != nullptr;
    }

    std::vector<std::shared_ptr<FakeVideoQueue>> queues;
};

TEST_F(MediaArrivalTest, ACueWaitsForTheMediaOfItsSlideAndOverlaysThenPlaysThem) {
    if (!haveFFmpeg())
        GTEST_SKIP() << "no ffmpeg to make the clips";
    addBase("S2", "V", video("base.mov"));
    LayerState overlay = video("overlay.mov");
    overlay.visibleOn = IdentifierMap<bool>{{"S3", true}};
    addOverlay("O", overlay);
    auto manager = PlaybackManager::make(composition, 0);
    EXPECT_FALSE(manager->isLoading()) << "S1 needs nothing";

    int loadingChanges = 0;
    ScopedObserver observer(std::string(PlaybackManager::loadingStateDidChangeNotification), manager.get(),
                            [&](const Notification&) { loadingChanges += manager->isLoading() ? 1 : 0; });
    manager->goToSlide(2, std::nullopt);
    EXPECT_TRUE(manager->isLoading());
    EXPECT_GT(loadingChanges, 0);
    EXPECT_EQ(currentSlideID(*manager), "S1") << "the target waits";
    EXPECT_EQ(manager->compositionFrameSource()->rate(), 0);

    downloadEnded("base.mov");
    EXPECT_FALSE(manager->isLoading());
    EXPECT_EQ(currentSlideID(*manager), "S2");
    EXPECT_TRUE(playsVideo(manager->slideQueue()->base()));
    EXPECT_EQ(manager->compositionFrameSource()->rate(), 1);

    // The overlay shown on S3 holds the cue there the same way.
    manager->goToSlide(3, std::nullopt);
    EXPECT_TRUE(manager->isLoading());
    downloadEnded("overlay.mov");
    EXPECT_FALSE(manager->isLoading());
    EXPECT_EQ(currentSlideID(*manager), "S3");
    EXPECT_TRUE(playsVideo(manager->compositionFrameSource()->overlays().at(0)->base()));
}

TEST_F(MediaArrivalTest, TheSlideItStartsOnPlaysItsMediaOnceArrivedAgainAfterARetry) {
    if (!haveFFmpeg())
        GTEST_SKIP() << "no ffmpeg to make the clips";
    addBase("S1", "V", video("first.mov"));
    auto manager = PlaybackManager::make(composition, 0);
    EXPECT_TRUE(manager->isLoading());
    EXPECT_FALSE(playsVideo(manager->slideQueue()->base()));
    downloadEnded("first.mov");
    EXPECT_FALSE(manager->isLoading());
    EXPECT_TRUE(playsVideo(manager->slideQueue()->base()));

    // A retry empties the store: the media comes again, and plays again.
    media->available.clear();
    manager->reloadComposition();
    EXPECT_TRUE(manager->isLoading());
    downloadEnded("first.mov");
    EXPECT_FALSE(manager->isLoading());
    EXPECT_EQ(currentSlideID(*manager), "S1");
    EXPECT_TRUE(playsVideo(manager->slideQueue()->base()));
}

// What comes while a cue waits for its media keeps the cue: a reload (the operator's retry, a stall,
// a cleaned cache), or a request naming no slide (a seek, a pause), which means the slide the cue
// heads for. The slide it waits for plays once its media arrives, not the one shown before.
TEST_F(MediaArrivalTest, WhatComesWhileACueWaitsKeepsTheCue) {
    if (!haveFFmpeg())
        GTEST_SKIP() << "no ffmpeg to make the clips";
    addBase("S2", "V", video("base.mov"));
    const std::pair<const char*, std::function<void(PlaybackManager&)>> cases[] = {
        {"a reload", [](PlaybackManager& manager) { manager.reloadComposition(); }},
        {"a request naming no slide",
         [](PlaybackManager& manager) { manager.goToSlide(std::nullopt, std::nullopt); }},
    };
    for (const auto& [what, interruption] : cases) {
        media->available.clear();
        auto manager = PlaybackManager::make(composition, 0);
        manager->goToSlide(2, std::nullopt);
        ASSERT_TRUE(manager->isLoading()) << what;
        interruption(*manager);
        EXPECT_TRUE(manager->isLoading()) << what;
        EXPECT_EQ(currentSlideID(*manager), "S1") << what;
        downloadEnded("base.mov");
        EXPECT_FALSE(manager->isLoading()) << what;
        EXPECT_EQ(currentSlideID(*manager), "S2") << what;
        EXPECT_TRUE(playsVideo(manager->slideQueue()->base())) << what;
    }
}

TEST_F(MediaArrivalTest, AFailedDownloadEndsTheWaitAndIsKnownForEveryLayer) {
    composition->insertSlide("S4", SlideState{}, 3, nullptr);
    composition->insertSlide("S5", SlideState{}, 4, nullptr);
    auto wanted = addBase("S2", "V", video("gone.mov"));
    auto later = addBase("S4", "W", video("late.mov")); // never near the slides played
    auto manager = PlaybackManager::make(composition, 0);
    manager->goToSlide(2, std::nullopt);
    ASSERT_TRUE(manager->isLoading());
    media->failures["late.mov"] = MediaResolver::LoadError{"Loading media failed."};
    downloadEnded("gone.mov", false);
    EXPECT_FALSE(manager->isLoading());
    EXPECT_EQ(currentSlideID(*manager), "S2") << "entered without its media";
    EXPECT_TRUE(wanted->loadError());
    EXPECT_TRUE(later->loadError()) << "known before its slide is reached";
}

// A clip refused room while its slide is near is failed; once the show leaves it far, the store
// holds it as waiting for room, not failed. However the show moves away, the layer's failure goes
// with the move, so that no report lists a clip that only waits.
TEST_F(MediaArrivalTest, AFailureTheStoreNoLongerGivesLeavesItsLayerAsTheShowMovesAway) {
    composition->insertSlide("S4", SlideState{}, 3, nullptr);
    composition->insertSlide("S5", SlideState{}, 4, nullptr);
    auto waiting = addBase("S3", "W", video("room.mov"));
    auto manager = PlaybackManager::make(composition, 0);
    const std::pair<const char*, std::function<void()>> moves[] = {
        {"a slide number", [&] { manager->goToSlide(5, std::nullopt); }},
        {"the tree on its own",
         [&] { manager->compositionFrameSource()->goToSlide(slide("S5"), std::nullopt); }},
    };
    for (const auto& [what, move] : moves) {
        manager->goToSlide(1, std::nullopt);
        downloadEnded("room.mov", false);
        ASSERT_TRUE(waiting->loadError()) << what << ": refused while its slide is near";
        // The store's answer as the show leaves the slide far: no failure, only a wait.
        media->failures.erase("room.mov");
        move();
        main.queue.drain();
        EXPECT_EQ(currentSlideID(*manager), "S5") << what;
        EXPECT_FALSE(waiting->loadError()) << what << ": still failed once its slide is far";
    }
}

} // namespace
} // namespace tandrel::test
