// The slide queue: going to slides, the prerolled bases kept for the slides around the current one,
// and slides that run into each other through the video queue without a gap at the joins.

#include "PlaybackFixture.h"

#include "engine/av/VideoOutput.h"
#include "engine/playback/FrameSourceAVQueue.h"
#include "engine/playback/FrameSourceSlideQueue.h"
#include "engine/playback/LayerMedia.h"
#include "engine/playback/VideoFixtures.h"
#include "support/Eventually.h"

#include <cmath>
#include <thread>

namespace tandrel::test {
namespace {

class SlideQueueTest : public PlaybackTest {
protected:
    SlideQueueTest() {
        composition->insertSlide("S3", SlideState{}, 2, nullptr);
        composition->insertSlide("S4", SlideState{}, 3, nullptr);
    }
    ~SlideQueueTest() override { LayerMedia::setVideoSourceFactory({}); }

    // Video layers record their queues instead of decoding.
    void recordVideoQueues() {
        LayerMedia::setVideoSourceFactory([this](VideoQueueSource::Item first) {
            auto queue = std::make_shared<FakeVideoQueue>(std::move(first));
            made.push_back(queue);
            return queue;
        });
    }
    std::shared_ptr<Layer> videoBase(const std::string& slideIdentifier, const std::string& identifier,
                                     const std::filesystem::path& file, LayerState state = {}) {
        media->available[file.filename().string()] = file;
        state.kind = LayerKind::videoFile;
        state.media = file.filename().string();
        return addBase(slideIdentifier, identifier, state);
    }
    std::shared_ptr<FrameSourceSlideQueue> makeQueue() {
        readVideoFacts();
        auto queue = FrameSourceSlideQueue::make(composition->slides(), CanvasInfo{.rect = {0, 0, 64, 36}});
        queue->setVolume(1);
        queue->setRate(1);
        return queue;
    }
    static std::string slideID(const FrameSourceSlideQueue& queue) {
        return queue.slide() ? queue.slide()->identifier() : "none";
    }

    std::vector<std::shared_ptr<FakeVideoQueue>> made;
};

TEST_F(SlideQueueTest, GoingToSlidesAndReplacingTheList) {
    auto queue = makeQueue();
    struct Case {
        std::shared_ptr<Slide> slide;
        std::optional<double> time;
        std::string current;
    };
    auto other = Composition::make(
        media, scene, CompositionState{.items = OrderedSet<ItemID>{ItemID{.slide = std::string("X")}}});
    const Case cases[] = {{slide("S2"), std::nullopt, "S2"},
                          {nullptr, 3.0, "S2"},
                          {other->slide("X"), 1.0, "S2"},
                          {slide("S4"), 0.0, "S4"}};
    for (const Case& c : cases) {
        queue->goToSlide(c.slide, c.time);
        EXPECT_EQ(slideID(*queue), c.current);
    }
    queue->setSlides({slide("S1"), slide("S4")});
    EXPECT_EQ(slideID(*queue), "S4");
    queue->setSlides({slide("S2"), slide("S3")});
    EXPECT_EQ(slideID(*queue), "S2");
    queue->setSlides({});
    EXPECT_EQ(slideID(*queue), "none");
    EXPECT_EQ(queue->layer(), nullptr);
}

TEST_F(SlideQueueTest, PrerollsOneSourcePerMediaOfTheSlidesAroundTheCurrentOne) {
    if (!haveFFmpeg())
        GTEST_SKIP() << "no ffmpeg to make the clips";
    recordVideoQueues();
    const auto shared = testClip(2).value();
    const auto own = testClip(3).value();
    videoBase("S2", "A", shared);
    videoBase("S3", "B", shared); // the same video on two slides
    videoBase("S4", "C", own);
    auto queue = makeQueue();

    // On S1: S4 (before it, round the end) and S2 after it; S3 is out of reach.
    ASSERT_EQ(queue->preloadedBases().size(), 2u);
    const auto key = LayerMedia::mediaKey(*slide("S2")->baseLayers().at("A")).value();
    std::shared_ptr<FrameSource> prerolled = queue->preloadedBases().at(key);
    EXPECT_TRUE(prerolled->wantsPrerolling());

    queue->goToSlide(slide("S2"), std::nullopt);
    EXPECT_EQ(queue->base(), prerolled); // entered without building
    ASSERT_TRUE(queue->preloadedBases().contains(key));
    EXPECT_NE(queue->preloadedBases().at(key), prerolled); // a fresh one for the next entry
    EXPECT_EQ(queue->preloadedBases().size(), 1u);         // S1 has no media, S3 shares S2's

    const std::size_t before = made.size();
    queue->goToSlide(slide("S3"), std::nullopt);
    EXPECT_EQ(made.size(), before + 1); // the table refilled once; the base came from it
    EXPECT_EQ(queue->preloadedBases().size(), 2u);
    main.queue.drain();
}

TEST_F(SlideQueueTest, FollowingSlidesAreQueuedBehindTheCurrentItem) {
    if (!haveFFmpeg())
        GTEST_SKIP() << "no ffmpeg to make the clips";
    recordVideoQueues();
    const auto clip = testClip(20).value();
    LayerState next{.end = LayerEnding::goNextSlide};
    videoBase("S1", "A", clip, next);
    videoBase("S2", "B", clip, next);
    auto c = videoBase("S3", "C", clip, LayerState{.end = LayerEnding::showLastFrame});
    videoBase("S4", "D", clip);
    auto queue = makeQueue();
    auto base = std::dynamic_pointer_cast<FakeVideoQueue>(queue->base());
    ASSERT_TRUE(base);
    ASSERT_EQ(base->items.size(), 3u); // A, then B and C; D waits: C does not go on

    int announced = 0;
    ScopedObserver observer(std::string(FrameSourceSlideQueue::currentSlideDidChangeNotification),
                            queue.get(), [&](const Notification&) { ++announced; });
    base->items.erase(base->items.begin()); // the player moved on to B's item, told on its own thread
    std::thread([&] {
        NotificationCenter::defaultCenter().post(VideoQueueSource::changedItemNotification, base.get());
    }).join();
    EXPECT_EQ(slideID(*queue), "S1"); // adopted on the main thread
    main.queue.drain();
    EXPECT_EQ(slideID(*queue), "S2");
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(queue->base(), base); // not rebuilt
    EXPECT_EQ(queue->layer(), slide("S2")->baseLayers().at("B"));

    // A change to a queued slide's layer rebuilds the queue behind the current item.
    c->modifyNew([](LayerState& state) { state.end = LayerEnding::goNextSlide; });
    EXPECT_EQ(base->items.size(), 3u); // B, C and now D
}

// The next slide's video facts arrive after the queue was made (they are read off the main thread):
// the refresh their arrival brings queues that slide behind the current item.
TEST_F(SlideQueueTest, AFollowingSlideWhoseVideoIsReadLateIsQueuedOnceItIs) {
    if (!haveFFmpeg())
        GTEST_SKIP() << "no ffmpeg to make the clips";
    recordVideoQueues();
    const auto clip = testClip(20).value();
    auto a = videoBase("S1", "A", clip, LayerState{.end = LayerEnding::goNextSlide});
    auto b = videoBase("S2", "B", clip);
    a->makeAsset();
    ASSERT_TRUE(eventually(main.queue, [&] { return !a->awaitsAsset(); }));
    auto queue = FrameSourceSlideQueue::make(composition->slides(), CanvasInfo{.rect = {0, 0, 64, 36}});
    queue->refreshMedia(); // as its manager does once it is made
    auto base = std::dynamic_pointer_cast<FakeVideoQueue>(queue->base());
    ASSERT_TRUE(base);
    EXPECT_EQ(base->items.size(), 1u);
    EXPECT_TRUE(b->awaitsAsset()) << "asked for by the queue";

    ASSERT_TRUE(eventually(main.queue, [&] { return !b->awaitsAsset(); }));
    queue->refreshMedia();
    EXPECT_EQ(queue->base(), base);
    EXPECT_EQ(base->items.size(), 2u);
}

TEST_F(SlideQueueTest, SlidesLoopingOneVideoStayWhereTheyWereSent) {
    if (!haveFFmpeg())
        GTEST_SKIP() << "no ffmpeg to make the clips";
    recordVideoQueues();
    const auto clip = testClip(2).value();
    videoBase("S1", "A", clip);
    videoBase("S2", "B", clip);
    auto queue = makeQueue();
    auto base = std::dynamic_pointer_cast<FakeVideoQueue>(queue->base());
    ASSERT_TRUE(base);
    // The player moves on to the next copy of the loop.
    auto loopBoundary = [&] {
        base->items.erase(base->items.begin());
        NotificationCenter::defaultCenter().post(VideoQueueSource::changedItemNotification, base.get());
        main.queue.drain();
    };
    for (const char* target : {"S2", "S1", "S2"}) {
        queue->goToSlide(slide(target), std::nullopt);
        ASSERT_EQ(queue->base(), base) << "one file: the base stays";
        for (int boundary = 0; boundary < 3; ++boundary) {
            loopBoundary();
            EXPECT_EQ(slideID(*queue), target) << "boundary " << boundary;
        }
    }
}

TEST_F(SlideQueueTest, AnImageAfterAVideoIsEnteredAtTheVideosEnd) {
    if (!haveFFmpeg())
        GTEST_SKIP() << "no ffmpeg to make the clips";
    recordVideoQueues();
    videoBase("S1", "A", testClip(2).value(), LayerState{.end = LayerEnding::goNextSlide});
    addBase("S2", "I", LayerState{.kind = LayerKind::blank});
    auto queue = makeQueue();
    auto base = std::dynamic_pointer_cast<FakeVideoQueue>(queue->base());
    ASSERT_TRUE(base);
    EXPECT_EQ(base->items.size(), 1u);
    base->reachEnd();
    EXPECT_EQ(slideID(*queue), "S2");
}

// Three slides play the first three seconds of one frame-numbered clip, a second each, through
// one video queue: every picture shows once, in order, across both joins.
TEST_F(SlideQueueTest, SlidesThatGoOnJoinWithoutAMissingOrRepeatedPicture) {
    const auto clip = videoFixture("counter25.mp4"); // 4 s
    for (auto [slideIdentifier, in] : {std::pair{"S1", 0.0}, {"S2", 1.0}, {"S3", 2.0}})
        videoBase(slideIdentifier, std::string("L") + slideIdentifier, clip,
                  LayerState{.end = LayerEnding::goNextSlide, .inTimeTrim = in, .outTimeTrim = in - 3});
    addBase("S4", "E", LayerState{.kind = LayerKind::blank}); // entered at the end of C's item
    auto queue = makeQueue();
    // Held weakly: the video must outlive its own report of its end however the queue reacts.
    std::weak_ptr<FrameSourceAVQueue> playing = std::dynamic_pointer_cast<FrameSourceAVQueue>(queue->base());
    ASSERT_TRUE(playing.lock());
    EXPECT_EQ(playing.lock()->itemCount(), 3u);
    std::vector<std::string> entered;
    ScopedObserver observer(std::string(FrameSourceSlideQueue::currentSlideDidChangeNotification),
                            queue.get(), [&](const Notification&) { entered.push_back(slideID(*queue)); });
    ASSERT_TRUE(eventually(main.queue, [&] {
        return playing.lock()->player().status() == av::QueuePlayer::Status::readyToPlay;
    }));

    std::vector<int> shown;
    constexpr double period = 1.0 / 60;
    for (int n = 0; n < 190; ++n) {
        const double target = av::QueuePlayer::hostSeconds() + period;
        if (auto video = playing.lock()) {
            const av::QueuePlayer::ItemTime at = video->player().itemTimeForHostTime(target);
            if (at.item) {
                ASSERT_TRUE(eventually(
                    main.queue, [&] { return at.item->outputs().front()->isDecodedThrough(at.time); }));
            }
        }
        queue->aquireFrame(target);
        queue->advance(target);
        if (auto video = playing.lock()) {
            const auto& frame = video->currentFrame();
            if (frame && frame->image && frame->image->node().kind == ImageNodeKind::video) {
                const av::VideoPicture& picture = *frame->image->node().video;
                const int index = frameIndexOfLuma(picture.sample(0, picture.width / 2, picture.height / 2));
                if (shown.empty() || shown.back() != index)
                    shown.push_back(index);
            }
        }
        main.clock.advance(Seconds(period));
        main.queue.drain();
    }
    ASSERT_EQ(shown.size(), 75u);
    for (std::size_t i = 0; i < shown.size(); ++i)
        ASSERT_EQ(shown[i], int(i)) << "picture " << i;
    // The video, which told its end, gave way to S4's blank base only then.
    EXPECT_EQ(entered, (std::vector<std::string>{"S2", "S3", "S4"}));
    EXPECT_FALSE(std::dynamic_pointer_cast<FrameSourceAVQueue>(queue->base()));
}

} // namespace
} // namespace tandrel::test
