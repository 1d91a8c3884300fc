// NDI input over the in-process network: which refreshes take a frame, reconnecting a stalled
// stream, pictures that keep the library objects alive, where they end, the finder, sound and bad
// frames.

#include "NdiFixture.h"

#include "engine/capture/LivePlaceholder.h"
#include "engine/capture/NdiFinder.h"
#include "engine/capture/NdiInstances.h"
#include "model/foundation/SystemLog.h"
#include "support/Eventually.h"
#include "support/ProcessThreads.h"

#include <mutex>
#include <thread>

namespace tandrel::test {
namespace {

TEST_F(NdiTest, TakesAFrameOncePerRefreshAndOnlyWhenTheTimeCodeMoves) {
    auto ndi = source();
    // Nothing sent yet, so there is no frame and no time.
    EXPECT_FALSE(ndi->aquireFrame(1)); // nothing sent yet
    EXPECT_EQ(ndi->currentTime(), std::nullopt);

    send(1'000'000);
    EXPECT_TRUE(ndi->aquireFrame(1));
    send(2'000'000);
    // Refresh 1 already took a frame, so the newer one waits for refresh 2.
    EXPECT_FALSE(ndi->aquireFrame(1)); // the same refresh again
    EXPECT_TRUE(ndi->aquireFrame(2));
    EXPECT_FALSE(ndi->aquireFrame(3)); // the sender repeats its time code
    // Time codes count 100 ns: 2000000 × 100 ns = 0.2 s.
    EXPECT_EQ(ndi->currentTime(), 0.2);

    // Sent twice in a row, time code 0 still yields a frame at both refreshes 4 and 5.
    send(0); // time code 0 is never a repeat
    EXPECT_TRUE(ndi->aquireFrame(4));
    EXPECT_TRUE(ndi->aquireFrame(5));
}

TEST_F(NdiTest, PicturesWrapTheSendersMemoryInItsPixelFormat) {
    NdiReceiver receiver("Tandrel: studio", network);
    receiver.start("CAM", true);
    // true as the second start argument asks for low bandwidth.
    EXPECT_TRUE(network.lastReceiverSettings().lowBandwidth);
    receiver.setTally(true, false);
    EXPECT_TRUE(sender->onProgram());
    EXPECT_FALSE(sender->onPreview());

    // An alpha offset of −1 means no alpha channel; offsets {2, 1, 0} read red, green, blue from
    // bytes 2, 1, 0.
    for (auto [fourCC, alphaOffset] : {std::pair{ndi::fourCCBGRA, 3}, std::pair{ndi::fourCCBGRX, -1}}) {
        auto pixels = send(7, fourCC);
        NdiReceiver::Capture capture = receiver.captureNewFrame();
        ASSERT_TRUE(capture.picture);
        EXPECT_EQ(capture.timeCode, 7);
        EXPECT_EQ(capture.picture->planes[0].data, pixels->data()); // not copied
        // 4 pixels × 4 bytes = 16.
        EXPECT_EQ(capture.picture->planes[0].stride, 16);
        EXPECT_EQ(capture.picture->format.channelOffsets, (std::array<int, 4>{2, 1, 0, alphaOffset}));
    }
}

TEST_F(NdiTest, AStalledStreamReconnectsAfterIntervalPlusScatterUnderTheSameName) {
    auto ndi = source(2.0);
    ndi->setVolume(0.5);
    ndi->setVolume(0); // muted
    // The scatter lies in [0, maximumScatter) and delays the reconnect beyond the interval.
    const double scatter = ndi->scatter();
    EXPECT_GE(scatter, 0);
    EXPECT_LT(scatter, FrameSourceNDI::maximumScatter);

    send(5'000'000);
    ASSERT_TRUE(ndi->aquireFrame(1));
    // Still 0.01 s short of interval plus scatter: no new receiver; 0.02 s more crosses it.
    main.clock.advance(Seconds(2 + scatter - 0.01));
    EXPECT_FALSE(ndi->aquireFrame(2));
    EXPECT_EQ(network.receiversCreated(), 1);
    main.clock.advance(Seconds(0.02));
    EXPECT_FALSE(ndi->aquireFrame(3));
    EXPECT_EQ(network.receiversCreated(), 2);
    EXPECT_FALSE(ndi->currentFrame());
    // The last time code, 5000000, still reads as 0.5 s.
    EXPECT_EQ(ndi->currentTime(), 0.5); // until a new time code comes
    EXPECT_EQ(network.lastReceiverSettings().receiverName, "Tandrel: studio");
    // The old receiver ends asynchronously, hence the polling.
    EXPECT_TRUE(eventually([&] { return network.liveReceivers() == 1; })); // the old one goes

    // Still muted: the stream's sound is not heard.
    sender->sendAudio(std::vector<float>(9600, 1.0f));
    // Gives the sound 0.2 s to reach the sink.
    main.clock.advance(Seconds(0.2));
    EXPECT_EQ(loudestHeard, 0);

    send(6'000'000);
    EXPECT_TRUE(ndi->aquireFrame(4));
}

TEST_F(NdiTest, WithoutAnIntervalAStalledStreamIsNeverReopened) {
    auto ndi = source();
    send(5);
    ASSERT_TRUE(ndi->aquireFrame(1));
    main.clock.advance(Seconds(10)); // beyond any interval plus scatter
    EXPECT_FALSE(ndi->aquireFrame(2));
    // Neither aquireFrame nor advance reopens the stream.
    ndi->advance(3);
    EXPECT_EQ(network.receiversCreated(), 1);
}

TEST_F(NdiTest, ThePicturesSoundIsHeardAtTheSourcesVolume) {
    auto ndi = source();
    ndi->setVolume(0.5);
    sender->sendAudio(std::vector<float>(9600, 0.8f));
    main.clock.advance(Seconds(0.05));
    // 0.8 at volume 0.5 gives exactly 0.4.
    EXPECT_FLOAT_EQ(loudestHeard, 0.4f);
}

TEST_F(NdiTest, AReleasedSourceKeepsTheLibraryObjectsUntilItsLastPictureGoes) {
    auto ndi = source();
    send(1);
    ASSERT_TRUE(ndi->aquireFrame(1));
    // A copy of the frame, standing for a picture still on screen.
    auto drawn = std::make_optional(*ndi->currentFrame()); // still being drawn
    ndi.reset();
    // Releasing the source leaves the receiver, its frame sync and the frame alive while that copy
    // exists.
    EXPECT_EQ(network.liveReceivers(), 1);
    EXPECT_EQ(network.liveFrameSyncs(), 1);
    EXPECT_EQ(network.outstandingFrames(), 1);

    drawn.reset();
    // Once the copy goes they end asynchronously.
    EXPECT_TRUE(eventually([&] {
        return network.liveReceivers() == 0 && network.liveFrameSyncs() == 0 &&
               network.outstandingFrames() == 0;
    }));
}

// While their owner lives, the library objects of receives let go end on its thread; its end ends
// those still waiting and joins that thread. Without one they end where they are let go.
TEST_F(NdiTest, ReceivesLetGoEndOnTheirOwnersThreadWhichEndsWithIt) {
    std::mutex mutex;
    std::vector<std::thread::id> endedOn;
    // Records the thread of each "NDIReceiver stopped" line under the mutex, since those lines
    // come from other threads.
    const LogSink before = setLogSink([&](std::string_view line) {
        if (line == "NDIReceiver stopped") {
            std::lock_guard lock(mutex);
            endedOn.push_back(std::this_thread::get_id());
        }
    });
    auto ended = [&] {
        std::lock_guard lock(mutex);
        return endedOn.size();
    };
    const long threadsBefore = processThreads();
    {
        // While teardowns lives, released receivers end on its thread, not this one.
        const NdiTeardowns teardowns;
        for (std::int64_t timeCode = 1; timeCode <= 3; ++timeCode) {
            auto ndi = source();
            send(timeCode);
            ASSERT_TRUE(ndi->aquireFrame(1));
        }
        ASSERT_TRUE(eventually([&] { return ended() == 3; }));
        for (const auto& thread : endedOn)
            EXPECT_NE(thread, std::this_thread::get_id());
        // One let go just before the end is ended all the same.
        auto ndi = source();
        send(4);
        ASSERT_TRUE(ndi->aquireFrame(1));
    }
    EXPECT_EQ(network.liveReceivers(), 0);
    EXPECT_EQ(network.liveFrameSyncs(), 0);
    // The teardown thread has been joined.
    EXPECT_TRUE(threadsBackTo(threadsBefore));

    // Without an owner, this temporary's receiver ends here, on the test's thread: the fifth
    // entry, after 3 + 1.
    source()->aquireFrame(1);
    EXPECT_EQ(network.liveReceivers(), 0);
    // With the old sink back, no more entries arrive, so endedOn is read without the lock.
    setLogSink(before);
    ASSERT_EQ(endedOn.size(), 5u);
    EXPECT_EQ(endedOn.back(), std::this_thread::get_id());
}

TEST_F(NdiTest, UnusableFramesShowTheGreyImageOnceAndTheStreamRecovers) {
    struct Case {
        const char* what;
        std::uint32_t fourCC;
        int width;
        int height;
    };
    for (const Case& bad :
         {Case{"no size", ndi::fourCCBGRA, 0, 0}, Case{"larger than its buffer", ndi::fourCCBGRA, 100, 100},
          Case{"another pixel format", ndi::fourCC('U', 'Y', 'V', 'Y'), 4, 2}}) {
        SCOPED_TRACE(bad.what);
        auto ndi = source();
        send(1);
        ASSERT_TRUE(ndi->aquireFrame(1));
        send(2, bad.fourCC, bad.width, bad.height);
        // A bad frame still counts as new once, and shows the grey placeholder.
        ASSERT_TRUE(ndi->aquireFrame(2));
        EXPECT_EQ(ndi->currentFrame()->image, livePlaceholder().image);
        EXPECT_FALSE(ndi->aquireFrame(3));
        send(3);
        // A good time code after it brings real pictures back.
        ASSERT_TRUE(ndi->aquireFrame(4));
        EXPECT_NE(ndi->currentFrame()->image, livePlaceholder().image);
    }
}

TEST_F(NdiTest, ARefusedReceiverGivesNoFrames) {
    network.setRefusesReceivers(true);
    auto ndi = source();
    send(1);
    EXPECT_FALSE(ndi->aquireFrame(1));
    ndi->advance(1);
    // A refused receiver is not receiving, even after advance.
    EXPECT_FALSE(ndi->receiver().isReceiving());
}

TEST_F(NdiTest, TheFinderReportsChangesOfNamesAndOfTheirOrder) {
    NdiFinder finder(network);
    network.addSender("B");
    // updateSources returns true only when names or their order changed.
    EXPECT_TRUE(finder.updateSources());
    EXPECT_EQ(finder.sourceNames(), (std::vector<std::string>{"CAM", "B"}));
    EXPECT_FALSE(finder.updateSources());
    // Adding "CAM" again moves it to the end of the list.
    network.addSender("CAM"); // goes last
    EXPECT_TRUE(finder.updateSources());
    EXPECT_EQ(finder.sourceNames(), (std::vector<std::string>{"B", "CAM"}));
    network.removeSender("B");
    EXPECT_TRUE(finder.updateSources());
    EXPECT_EQ(finder.sourceNames(), (std::vector<std::string>{"CAM"}));
}

} // namespace
} // namespace tandrel::test
