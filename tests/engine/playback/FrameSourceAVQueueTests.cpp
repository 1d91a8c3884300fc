// The AV queue source hands out, at each display tick, exactly the picture its media clock makes
// due; it seeks and steps by whole pictures, joins queued items without a gap, stops once at the
// end of its last item, prerolls only when its rules allow, and turns media that cannot play into
// a failed, stalled player without hanging.
#include "engine/av/VideoOutput.h"
#include "engine/playback/FrameSourceAVQueue.h"
#include "engine/playback/VideoFixtures.h"
#include "media/http/HTTPFileResponse.h"
#include "media/http/HTTPServer.h"
#include "model/foundation/NotificationCenter.h"
#include "support/CaseNames.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace tandrel {
namespace {

using av::QueuePlayer;

// Counts frameSourceDidReachEnd calls, so tests can check that the source reports its end exactly
// once; tests install it as the source's delegate through a shared pointer.
class EndRecorder final : public FrameSourceDelegate {
public:
    void frameSourceDidReachEnd(FrameSource&) override { ++ends; }
    int ends = 0;
};

// Owns a fake main thread and one FrameSourceAVQueue. The helpers drive the source by host time
// and wait on mainThread.queue wherever the player answers asynchronously.
class AVQueueTest : public ::testing::Test {
protected:
    // Makes an item for a fixture clip, trimmed to `range` when one is given, and inserts it after
    // `after` (none inserts with nullptr). The item is returned so that a later clip can be queued
    // after it.
    std::shared_ptr<av::PlayerItem> insertClip(const std::string& name, const av::PlayerItem* after = nullptr,
                                               std::optional<MediaTimeRange> range = {}) {
        auto item = FrameSourceAVQueue::makeItem(VideoAsset{.location = videoFixture(name), .range = range});
        source->insert(item, after);
        return item;
    }

    // False if the player has not reported readyToPlay within eventually's limit; callers assert
    // on the result.
    bool waitUntilReady() {
        return eventually(mainThread.queue,
                          [&] { return source->player().status() == QueuePlayer::Status::readyToPlay; });
    }

    // Host time on the scale that itemTimeForHostTime and aquireFrame take; tests move it forward
    // with mainThread.clock.advance.
    static double now() { return QueuePlayer::hostSeconds(); }

    // Pulls the frame for `hostTime` once the picture due then is decoded.
    void tick(double hostTime) {
        // Host time is mapped to an item and an item time first, so the wait is on the right
        // item's output. Near a join, the picture due can belong to the next queued item.
        const QueuePlayer::ItemTime at = source->player().itemTimeForHostTime(hostTime);
        ASSERT_TRUE(at.item);
        ASSERT_TRUE(eventually(mainThread.queue,
                               [&] { return at.item->outputs().front()->isDecodedThrough(at.time); }));
        source->aquireFrame(hostTime);
    }

    // The index carried by the picture shown.
    int shownIndex() const {
        // Returns -1 when nothing is shown or the image is not a video node, which no real index
        // can equal, since indexes start at 0.
        const auto& frame = source->currentFrame();
        if (!frame || !frame->image || frame->image->node().kind != ImageNodeKind::video)
            return -1;
        const av::VideoPicture& picture = *frame->image->node().video;
        // Samples plane 0 at the picture's centre and turns that value into a picture number
        // through frameIndexOfLuma.
        return frameIndexOfLuma(picture.sample(0, picture.width / 2, picture.height / 2));
    }

    // With the rate at 0, the item time stays on the seek target, so the index is the picture
    // containing it: 1.23 s × 25 = 30.75 gives picture 30.
    int indexAfterSeek(double seconds) {
        source->seek(seconds);
        tick(now());
        return shownIndex();
    }

    FakeMainThread mainThread;
    std::shared_ptr<FrameSourceAVQueue> source = std::make_shared<FrameSourceAVQueue>();
};

struct PaceCase {
    const char* clip;
    double framesPerSecond;
    friend void PrintTo(const PaceCase& c, std::ostream* os) {
        *os << c.clip << " at " << c.framesPerSecond << " fps";
    }
};

class AVQueuePaceTest : public AVQueueTest, public ::testing::WithParamInterface<PaceCase> {};

// Each tick asks for the refresh one period ahead, so the expected index is floor((target − start)
// × fps). At 25 fps, tick 0 targets 1/60 s (0.42, picture 0) and tick 2 targets 0.05 s (1.25,
// picture 1). The 1e-6 keeps exact boundaries such as 0.2 s × 25 = 5 from rounding down to 4.
TEST_P(AVQueuePaceTest, EachTickOfA60HzDisplayShowsThePictureDueAtTheComingRefresh) {
    insertClip(GetParam().clip);
    ASSERT_TRUE(waitUntilReady());
    source->setRate(1);
    const double start = now();
    constexpr double period = 1.0 / 60;
    for (int n = 0; n < 150; ++n) {
        const double target = now() + period;
        tick(target);
        EXPECT_EQ(shownIndex(), int(std::floor((target - start) * GetParam().framesPerSecond + 1e-6)))
            << "tick " << n;
        // Only the fake clock moves time; without this, every tick would ask for the same host
        // time.
        mainThread.clock.advance(Seconds(period));
    }
}

INSTANTIATE_TEST_SUITE_P(FrameRates, AVQueuePaceTest,
                         ::testing::Values(PaceCase{"counter25.mp4", 25}, PaceCase{"counter30.mp4", 30}),
                         NameByField<&PaceCase::clip>{});

TEST_F(AVQueueTest, BackwardPlayShowsEachPictureDueInReverseAndStopsAtTheStart) {
    insertClip("counter25.mp4");
    auto recorder = std::make_shared<EndRecorder>();
    source->delegate = recorder;
    ASSERT_TRUE(waitUntilReady());
    // The seek comes before the reverse rate, so backward play starts at 1.5 s.
    source->seek(1.5);
    source->setRate(-1);
    const double start = now();
    constexpr double period = 1.0 / 60;
    for (int n = 0; n < 100; ++n) {
        const double target = now() + period;
        // Media time runs back from 1.5 s by the host time elapsed. The 100 ticks span 1.67 s,
        // past the start, so max(0, …) expects picture 0 held there.
        const double time = 1.5 - (target - start);
        tick(target);
        EXPECT_EQ(shownIndex(), std::max(0, int(std::floor(time * 25 + 1e-6)))) << "tick " << n;
        mainThread.clock.advance(Seconds(period));
        // Draining runs the main-queue callbacks each tick, so the end is reported and the rate
        // dropped before the checks after the loop.
        mainThread.queue.drain();
    }
    // Reaching the start in reverse counts as the end: one delegate call, the rate back to 0, and
    // the time held at 0.
    EXPECT_EQ(recorder->ends, 1);
    EXPECT_EQ(source->player().rate(), 0);
    EXPECT_EQ(*source->currentTime(), 0);
}

TEST_F(AVQueueTest, SeekShowsThePictureAtTheTimeAndStepsMoveOnePicture) {
    insertClip("counter25.mp4");
    ASSERT_TRUE(waitUntilReady());
    // Pictures last 0.04 s at 25 fps: 1.0 s gives 25, 1.23 s gives 30, 0.5 s gives 12.
    EXPECT_EQ(indexAfterSeek(1.0), 25);
    EXPECT_EQ(indexAfterSeek(1.23), 30);
    EXPECT_EQ(indexAfterSeek(0.5), 12);

    std::optional<double> reached;
    // Stepping forward from picture 12 lands on the start of picture 13, at 13 × 0.04 = 0.52 s,
    // and the callback reports that time once the step completes.
    source->step(1, [&](double seconds) { reached = seconds; });
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return reached.has_value(); }));
    EXPECT_NEAR(*reached, 13 * 0.04, 1e-6);
    tick(now());
    EXPECT_EQ(shownIndex(), 13);

    // An empty completion is accepted.
    source->step(-1, {});
    tick(now());
    EXPECT_EQ(shownIndex(), 12);

    EXPECT_EQ(indexAfterSeek(0), 0);
    // A step back from picture 0 stays on picture 0.
    source->step(-1, {});
    tick(now());
    EXPECT_EQ(shownIndex(), 0);
}

TEST_F(AVQueueTest, QueuedItemsJoinWithoutAPauseOrAMissingPicture) {
    // Two one-second trims of the same clip, the second queued after the first. Each gives
    // pictures 0–24, so ids 0–49 in order show a join with no gap.
    auto first = insertClip("counter25.mp4", nullptr, MediaTimeRange{0, 1});
    insertClip("counter25.mp4", first.get(), MediaTimeRange{0, 1});
    int changes = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(
        std::string(FrameSourceAVQueue::changedItemNotification), source.get(),
        [&](const Notification&) { ++changes; });
    ASSERT_TRUE(waitUntilReady());
    source->setRate(1);
    const double period = 1.0 / 60;
    std::vector<int> shown; // 25 × item + index, each picture once
    const av::PlayerItem* firstItem = first.get();
    // The queue is left as the only owner of the first item; firstItem is kept only as an address
    // to compare against.
    first.reset();
    for (int n = 0; n < 100; ++n) {
        const double target = now() + period;
        // The item is looked up for the same target before tick, so the id names the item whose
        // picture tick pulls.
        const av::PlayerItem* showing = source->player().itemTimeForHostTime(target).item;
        tick(target);
        // The second item's indexes are offset by its predecessor's 25 pictures: its picture 3
        // gives id 28.
        const int id = (showing == firstItem ? 0 : 25) + shownIndex();
        if (shown.empty() || shown.back() != id)
            shown.push_back(id);
        mainThread.clock.advance(Seconds(period));
        mainThread.queue.drain();
    }
    NotificationCenter::removeObserver(token);
    // A skipped, repeated-later or out-of-order picture breaks the run 0, 1, 2, …
    for (std::size_t i = 0; i < shown.size(); ++i)
        ASSERT_EQ(shown[i], int(i)) << "picture " << i;
    // 100 ticks of 1/60 s cover about 1.67 s, so at least 40 of the 50 pictures are due.
    EXPECT_GE(shown.size(), 40u);
    // One join gives one changedItemNotification. The rate stays 1, and only the second item is
    // left queued.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(source->player().rate(), 1);
    EXPECT_EQ(source->player().items().size(), 1u);
}

// queuedDuration counts only the items after the current one: 2.0 + 0.5 = 2.5, without the first
// item's 1.0. After removeItemsAfterCurrent it is 0, and the current item is also the last.
TEST_F(AVQueueTest, QueueOfAssetsAnswersItsLastItemAndTheDurationQueuedAfterTheCurrent) {
    std::vector<VideoQueueSource::Item> assets;
    for (double seconds : {1.0, 2.0, 0.5})
        assets.push_back(std::make_shared<const VideoAsset>(
            VideoAsset{.location = videoFixture("counter25.mp4"), .range = MediaTimeRange{0, seconds}}));
    source->insert(assets[0]);
    source->insert(assets[1]);
    source->insert(assets[2]);
    EXPECT_EQ(source->itemCount(), 3u);
    EXPECT_EQ(source->lastItem(), assets[2]);
    EXPECT_DOUBLE_EQ(source->queuedDuration(), 2.5);

    source->removeItemsAfterCurrent();
    EXPECT_EQ(source->itemCount(), 1u);
    EXPECT_EQ(source->lastItem(), assets[0]);
    EXPECT_DOUBLE_EQ(source->queuedDuration(), 0);

    // Clearing the player's own queue leaves the source with no last item.
    source->player().removeAllItems();
    EXPECT_FALSE(source->lastItem());
}

TEST_F(AVQueueTest, SingleItemStopsAtItsEndOnceAndNeverRunsPastIt) {
    insertClip("ten-seconds.mp4", nullptr, MediaTimeRange{0, 10});
    auto recorder = std::make_shared<EndRecorder>();
    source->delegate = recorder;
    ASSERT_TRUE(waitUntilReady());
    source->setRate(1);
    // At rate 1 the stall deadline is 1.01 s; the rate test shows how it scales.
    EXPECT_EQ(source->stallingDelay, 1.01);
    // 13 one-second steps run 3 s past the 10 s end, and the time must stay within the duration at
    // every step.
    for (int second = 0; second < 13; ++second) {
        mainThread.clock.advance(Seconds(1));
        mainThread.queue.drain();
        EXPECT_LE(*source->currentTime(), *source->duration());
    }
    EXPECT_EQ(recorder->ends, 1);
    EXPECT_EQ(source->player().rate(), 0);
    EXPECT_DOUBLE_EQ(*source->currentTime(), 10);
    // Stopping at the end clears the stall deadline, as a rate of 0 does.
    EXPECT_FALSE(source->stallingDelay);
}

TEST_F(AVQueueTest, TrimmedItemPlaysItsPartOfTheMediaOnly) {
    // A range of {1.0, 0.5} starts at 1.0 s and lasts 0.5 s, so the first picture shown is 1.0 ×
    // 25 = 25.
    insertClip("counter25.mp4", nullptr, MediaTimeRange{1.0, 0.5});
    auto recorder = std::make_shared<EndRecorder>();
    source->delegate = recorder;
    ASSERT_TRUE(waitUntilReady());
    EXPECT_DOUBLE_EQ(*source->duration(), 0.5);
    tick(now());
    EXPECT_EQ(shownIndex(), 25);
    source->setRate(1);
    for (int n = 0; n < 40; ++n) {
        mainThread.clock.advance(Seconds(1.0 / 60));
        mainThread.queue.drain();
        tick(now());
    }
    EXPECT_EQ(recorder->ends, 1);
    // 40 ticks of 1/60 s run 0.67 s, past the 0.5 s length. The last picture inside the trim
    // starts at 1.48 s, which is picture 37.
    EXPECT_EQ(shownIndex(), 37);
}

TEST_F(AVQueueTest, FramesAreTurnedUprightAndCarryTheHighDynamicRangeOfTheirMedia) {
    auto turned =
        FrameSourceAVQueue::makeItem(VideoAsset{.location = videoFixture("wide.mp4"), .orientation = 6});
    source->insert(turned, nullptr);
    ASSERT_TRUE(waitUntilReady());
    tick(now());
    ASSERT_TRUE(source->currentFrame() && source->currentFrame()->image);
    EXPECT_EQ(source->currentFrame()->image->extent(), (Rect{0, 0, 16, 32}));
    EXPECT_FALSE(source->currentFrame()->wantsExtendedDynamicRange);

    auto bright = std::make_shared<FrameSourceAVQueue>();
    bright->insert(FrameSourceAVQueue::makeItem(VideoAsset{.location = videoFixture("pq.mkv")}), nullptr);
    // The second source has no helper, so it polls aquireFrame until that returns true.
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return bright->aquireFrame(now()); }));
    EXPECT_TRUE(bright->currentFrame()->wantsExtendedDynamicRange);
}

TEST_F(AVQueueTest, ItemWhoseLengthIsLearntOnOpeningStillStopsAtItsEnd) {
    // Set playing before the file is open: its end is watched once its length is known.
    insertClip("ten-seconds.mp4");
    auto recorder = std::make_shared<EndRecorder>();
    source->delegate = recorder;
    source->setRate(1);
    ASSERT_TRUE(waitUntilReady());
    // A single 11 s jump passes the 10 s end; the end is still reported once and the time held at
    // 10.
    mainThread.clock.advance(Seconds(11));
    mainThread.queue.drain();
    EXPECT_EQ(recorder->ends, 1);
    EXPECT_EQ(source->player().rate(), 0);
    EXPECT_DOUBLE_EQ(*source->currentTime(), 10);
}

TEST_F(AVQueueTest, PlayerIsAsLoudAsTheSourceFromTheStart) {
    // Both volumes start at 0 before any call, and setVolume passes its value on to the player.
    EXPECT_EQ(source->volume(), 0);
    EXPECT_EQ(source->player().volume(), 0);
    source->setVolume(0.5);
    EXPECT_EQ(source->player().volume(), 0.5);
}

TEST_F(AVQueueTest, RateSetsTheStallDeadlineAndTheSameRateTwiceChangesNothing) {
    insertClip("counter25.mp4");
    ASSERT_TRUE(waitUntilReady());
    int timeCallbacks = 0;
    // Counting periodic callbacks shows that a repeated setRate(2) triggers none.
    auto observer = source->player().addPeriodicTimeObserver(100, [&](double) { ++timeCallbacks; });
    source->setRate(2);
    mainThread.queue.drain();
    // The deadline is 1.01 divided by the rate's magnitude: 0.505 at rate 2 and 2.02 at rate −0.5.
    // Rate 0 leaves none.
    EXPECT_EQ(source->stallingDelay, 1.01 / 2);
    const int afterFirst = timeCallbacks;
    EXPECT_GT(afterFirst, 0);
    source->setRate(2);
    mainThread.queue.drain();
    EXPECT_EQ(timeCallbacks, afterFirst);
    source->setRate(-0.5);
    EXPECT_EQ(source->stallingDelay, 1.01 / 0.5);
    source->setRate(0);
    EXPECT_FALSE(source->stallingDelay);
}

struct ToleranceCase {
    const char* clip;
    double tolerance;
    friend void PrintTo(const ToleranceCase& c, std::ostream* os) {
        *os << c.clip << ", tolerance " << c.tolerance << " s";
    }
};

class AVQueueToleranceTest : public AVQueueTest, public ::testing::WithParamInterface<ToleranceCase> {};

// With no item the tolerance is 2/600 s. With an item it is two ticks of the item's timescale,
// raised to at least 600 a second: 1000 gives 2/1000, and 24 is raised to 600.
TEST_P(AVQueueToleranceTest, SeeksAllowTwoTicksOfTheItemsTimescaleAtLeast600ASecond) {
    EXPECT_DOUBLE_EQ(source->seekTolerance(), 2.0 / 600);
    insertClip(GetParam().clip);
    ASSERT_TRUE(waitUntilReady());
    EXPECT_DOUBLE_EQ(source->seekTolerance(), GetParam().tolerance);
}

INSTANTIATE_TEST_SUITE_P(Timescales, AVQueueToleranceTest,
                         ::testing::Values(ToleranceCase{"timescale1000.mkv", 2.0 / 1000},
                                           ToleranceCase{"timescale24.mp4", 2.0 / 600}),
                         NameByField<&ToleranceCase::clip>{});

TEST_F(AVQueueTest, PrerollsOnlyWhenStoppedWantedAndQueued) {
    // Wanting preroll while the queue is empty starts nothing.
    source->setWantsPrerolling(true);
    mainThread.queue.drain();
    EXPECT_FALSE(source->isPrerolling());
    EXPECT_FALSE(source->isPrerolled);

    insertClip("counter25.mp4");
    // An insertion while stopped and wanting preroll starts a preroll, which completes.
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return source->isPrerolled; }));
    EXPECT_FALSE(source->prerollFailed);

    // An insertion into an empty queue arms it again.
    source->player().removeAllItems();
    insertClip("counter30.mp4");
    EXPECT_FALSE(source->isPrerolled);
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return source->isPrerolled; }));
}

TEST_F(AVQueueTest, PlayingSourceDoesNotPrerollAndAFailedPrerollIsNotRetried) {
    // The rate is set before anything is queued; a playing source does not preroll, even once its
    // item is ready.
    auto playing = std::make_shared<FrameSourceAVQueue>();
    playing->setRate(1);
    playing->setWantsPrerolling(true);
    playing->insert(FrameSourceAVQueue::makeItem(VideoAsset{.location = videoFixture("counter25.mp4")}),
                    nullptr);
    ASSERT_TRUE(eventually(mainThread.queue,
                           [&] { return playing->player().status() == QueuePlayer::Status::readyToPlay; }));
    EXPECT_FALSE(playing->isPrerolling());
    EXPECT_FALSE(playing->isPrerolled);

    insertClip("counter25.mp4");
    ASSERT_TRUE(waitUntilReady());
    source->setWantsPrerolling(true);
    ASSERT_TRUE(source->isPrerolling());
    // Cancelling the pending preroll makes it fail: prerollFailed is set and isPrerolled stays
    // false.
    source->player().cancelPendingPrerolls();
    mainThread.queue.drain();
    EXPECT_TRUE(source->prerollFailed);
    EXPECT_FALSE(source->isPrerolled);

    // After the failure, a fresh item and a fresh request start no preroll.
    source->player().removeAllItems();
    insertClip("counter25.mp4");
    source->setWantsPrerolling(true);
    mainThread.queue.drain();
    EXPECT_FALSE(source->isPrerolling());
    EXPECT_FALSE(source->isPrerolled);
}

// A fixture clip a loopback host serves, with ranges, as hosts serve files.
class ServedClip {
public:
    // descriptor_ is declared before facts_, so it is opened before facts_ is built from it.
    ServedClip(const std::string& name, std::string type)
        : descriptor_(::open(videoFixture(name).c_str(), O_RDONLY | O_CLOEXEC)),
          facts_{descriptor_, std::filesystem::file_size(videoFixture(name)), {}, std::move(type)} {
        HTTPRouter router;
        router.add("/" + name,
                   [this](const HTTPRequest& request) -> HTTPReply { return fileResponse(request, facts_); });
        server_ = std::make_unique<HTTPServer>(std::move(router));
        // Port 0 lets listen choose a free port; the number it returns goes into the URL.
        url_ = "http://127.0.0.1:" + std::to_string(server_->listen("127.0.0.1", 0)) + "/" + name;
    }
    ~ServedClip() {
        // The server is reset before the descriptor it reads from is closed.
        server_.reset();
        ::close(descriptor_);
    }
    // A copy would close the same descriptor twice, and the router's handler captures this
    // object's `this`.
    ServedClip(const ServedClip&) = delete;
    ServedClip& operator=(const ServedClip&) = delete;

    const std::string& url() const { return url_; }

private:
    int descriptor_;
    OpenFileFacts facts_;
    std::unique_ptr<HTTPServer> server_;
    std::string url_;
};

TEST_F(AVQueueTest, StreamOverHttpPlaysFromItsFirstPicture) {
    const ServedClip served("counter25.ts", "video/mp2t");
    source->insert(FrameSourceAVQueue::makeItem(VideoAsset{.location = served.url()}), nullptr);
    ASSERT_TRUE(waitUntilReady());
    source->setRate(1);
    tick(now());
    EXPECT_EQ(shownIndex(), 0);
    for (int n = 0; n < 30; ++n) {
        mainThread.clock.advance(Seconds(1.0 / 60));
        tick(now());
    }
    // 30 ticks of 1/60 s reach 0.5 s, which is picture 12 (0.5 × 25 = 12.5).
    EXPECT_EQ(shownIndex(), 12);
    // The source is released while `served` still exists; as a fixture member it would otherwise
    // outlive the server.
    source.reset();
}

// A clip on a host that can seek, its index at its end: the connection its opening made reads it,
// through the seeks to its index and those the operator makes.
TEST_F(AVQueueTest, AClipOnAHostThatCanSeekPlaysAndSeeksFromItsOpeningsConnection) {
    const ServedClip served("counter25.mp4", "video/mp4");
    source->insert(FrameSourceAVQueue::makeItem(VideoAsset{.location = served.url()}), nullptr);
    ASSERT_TRUE(waitUntilReady()) << source->player().error();
    tick(now());
    EXPECT_EQ(shownIndex(), 0);
    // 2.0 s × 25 gives picture 50, and 0.52 s gives picture 13.
    EXPECT_EQ(indexAfterSeek(2.0), 50);
    EXPECT_EQ(indexAfterSeek(0.52), 13);
    source.reset();
}

struct FailureCase {
    const char* name;
    const char* media; // a fixture's file name or an address
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.media; }
};

class AVQueueFailureTest : public AVQueueTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AVQueueFailureTest, MediaThatCannotPlayFailsThePlayerAndReportsAStall) {
    // Only posts from this source are counted; exactly one is expected by the time the player has
    // failed.
    int stalls = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(
        std::string(FrameSourceAVQueue::pipelineStalledNotification), source.get(),
        [&](const Notification&) { ++stalls; });
    const std::string name = GetParam().media;
    // Names with a scheme are used as they are; other names are resolved to fixture files.
    auto item = FrameSourceAVQueue::makeItem(VideoAsset{
        .location = name.find("://") != std::string::npos ? MediaResolver::Location(name)
                                                          : MediaResolver::Location(videoFixture(name))});
    source->insert(item, nullptr);
    source->setRate(1);
    EXPECT_TRUE(eventually(mainThread.queue,
                           [&] { return source->player().status() == QueuePlayer::Status::failed; }));
    NotificationCenter::removeObserver(token);
    EXPECT_EQ(stalls, 1);
    EXPECT_FALSE(source->player().error().empty());
    // Once the player has failed, aquireFrame yields no frame.
    EXPECT_FALSE(source->aquireFrame(now()));
}

INSTANTIATE_TEST_SUITE_P(BadMedia, AVQueueFailureTest,
                         ::testing::Values(FailureCase{"notAVideo", "not-video.txt"},
                                           FailureCase{"truncatedFile", "truncated.mp4"},
                                           FailureCase{"rtspAddressWithNoServer", "rtsp://127.0.0.1:9/none"},
                                           FailureCase{"httpAddressWithNoServer",
                                                       "http://127.0.0.1:9/none.mp4"}),
                         NameByField<&FailureCase::name>{});

TEST_F(AVQueueTest, ReleasingTheSourceEndsItsDecodingThreads) {
    // Workers an earlier test let go end on their own time: counted from none, theirs cannot blur ours.
    ASSERT_TRUE(eventually([] { return av::PlayerItem::runningWorkers() == 0; }));
    const int before = 0;
    auto first = insertClip("counter25.mp4");
    insertClip("counter30.mp4", first.get());
    first.reset();
    ASSERT_TRUE(waitUntilReady());
    // Two queued items run two workers, even though the test has dropped its reference to the
    // first.
    EXPECT_EQ(av::PlayerItem::runningWorkers(), before + 2);
    // They end on their own, without the release waiting for them.
    source.reset();
    EXPECT_TRUE(eventually([&] { return av::PlayerItem::runningWorkers() == before; }));
}

} // namespace
} // namespace tandrel
