// A video whose header gives no length (a WebM recorded live, as browsers write it; an animated PNG
// under another name; a bare H.264 stream) plays as long as its pictures, as a layer builds it from
// its probed facts: the next queued item starts where its last picture ends, and played alone it
// stops there, once.
#include "engine/av/VideoOutput.h"
#include "engine/playback/FrameSourceAVQueue.h"
#include "media/decoding/FFmpegVideoProber.h"
#include "support/CaseNames.h"
#include "support/Eventually.h"
#include "support/ManualMainQueue.h"
#include "support/VideoClips.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

using av::QueuePlayer;

struct UnknownLengthCase {
    const char* name; // with the extension it is found under
    const char* options;
    friend void PrintTo(const UnknownLengthCase& c, std::ostream* os) { *os << c.name; }
};

// 3 s at 25 pictures a second.
constexpr const char* threeSeconds = "testsrc2=s=64x48:r=25:d=3";
constexpr double lastPictureEnd = 3.0;
// Display ticks.
constexpr double displayTick = 1.0 / 50;

class EndCounter final : public FrameSourceDelegate {
public:
    void frameSourceDidReachEnd(FrameSource&) override { ++ends; }
    int ends = 0;
};

class UnknownLengthTest : public ::testing::TestWithParam<UnknownLengthCase> {
protected:
    void SetUp() override {
        clip_ = sharedClip(GetParam().name, threeSeconds, GetParam().options);
        ASSERT_TRUE(clip_) << "ffmpeg cannot make " << GetParam().name;
    }

    // The item a layer makes of the clip from its probed facts.
    std::shared_ptr<av::PlayerItem> item() const {
        const VideoFacts facts = ffmpegVideoProber().probe(*clip_);
        return FrameSourceAVQueue::makeItem(trimmedVideoAsset(*clip_, facts, 0, 0));
    }

    // Plays from the start, a display tick at a time, until `done` or 2 s after the pictures end;
    // the seconds played.
    template <typename Done> double playUntil(Done done) {
        source_->setRate(1);
        double played = 0;
        while (!done() && played < lastPictureEnd + 2) {
            const QueuePlayer::ItemTime at =
                source_->player().itemTimeForHostTime(QueuePlayer::hostSeconds());
            EXPECT_TRUE(at.item && eventually(mainThread_.queue, [&] {
                            return at.item->outputs().front()->isDecodedThrough(at.time);
                        }));
            source_->aquireFrame(QueuePlayer::hostSeconds());
            mainThread_.clock.advance(Seconds(displayTick));
            mainThread_.queue.drain();
            played += displayTick;
        }
        return played;
    }

    bool waitUntilReady() {
        return eventually(mainThread_.queue,
                          [&] { return source_->player().status() == QueuePlayer::Status::readyToPlay; });
    }

    FakeMainThread mainThread_;
    std::optional<std::filesystem::path> clip_;
    std::shared_ptr<FrameSourceAVQueue> source_ = std::make_shared<FrameSourceAVQueue>();
};

TEST_P(UnknownLengthTest, TheNextItemStartsWhereTheLastPictureEnds) {
    auto first = item();
    source_->insert(first, nullptr);
    source_->insert(item(), first.get());
    ASSERT_TRUE(waitUntilReady()) << source_->player().error();
    const double played = playUntil([&] { return source_->player().currentItem() != first.get(); });
    EXPECT_GE(played, lastPictureEnd - 1e-6);
    EXPECT_LE(played, lastPictureEnd + displayTick + 1e-6);
    EXPECT_EQ(source_->player().status(), QueuePlayer::Status::readyToPlay) << source_->player().error();
}

TEST_P(UnknownLengthTest, PlayedAloneItStopsOnceWhereTheLastPictureEnds) {
    source_->insert(item(), nullptr);
    auto recorder = std::make_shared<EndCounter>();
    source_->delegate = recorder;
    ASSERT_TRUE(waitUntilReady()) << source_->player().error();
    playUntil([] { return false; });
    EXPECT_EQ(recorder->ends, 1);
    EXPECT_EQ(source_->player().rate(), 0);
    EXPECT_NEAR(source_->currentTime().value_or(0), lastPictureEnd, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Clips, UnknownLengthTest,
    ::testing::Values(UnknownLengthCase{"recorded-live.webm",
                                        "-c:v libvpx -deadline realtime -f webm -live 1"},
                      UnknownLengthCase{"animated-png.mov", "-c:v apng -pix_fmt rgb24 -f apng"},
                      UnknownLengthCase{"bare-stream.h264", "-c:v libx264 -preset veryfast -bf 2 -f h264"}),
    NameByField<&UnknownLengthCase::name>{});

} // namespace
} // namespace tandrel
