// A player's time starts running once its item is decoded a few pictures ahead, not as soon as the
// media is open: a large picture takes most of its display time to decode, and a clock started on
// the first one drops the next ones while the decoder catches up.
#include "engine/av/NullAudioSink.h"
#include "engine/av/QueuePlayer.h"
#include "engine/av/VideoOutput.h"
#include "support/Eventually.h"
#include "support/ManualMainQueue.h"
#include "support/VideoClips.h"

#include <gtest/gtest.h>

namespace tandrel::av {
namespace {

TEST(PlayerStartTest, TimeRunsOnlyOnceAFewPicturesAreDecodedAhead) {
    FakeMainThread mainThread;
    auto clip = sharedClip("large.mp4", "testsrc2=s=1280x720:r=25:d=0.4",
                           "-c:v libx264 -preset ultrafast -pix_fmt yuv420p");
    ASSERT_TRUE(clip);
    QueuePlayer player(std::make_unique<NullAudioSink>());
    auto item = std::make_shared<PlayerItem>(clip->string());
    auto output = std::make_shared<VideoOutput>(*item);
    item->addOutput(output);
    player.insert(item, nullptr);
    player.setRate(1);
    EXPECT_TRUE(player.isWaitingForCurrentItem());

    // Nothing is handed out, so the pictures ahead only grow: when time first runs they are the
    // pictures there were to start with.
    std::size_t aheadAtStart = 0;
    ASSERT_TRUE(eventually(mainThread.queue, [&] {
        mainThread.clock.advance(Seconds(0.001));
        aheadAtStart = output->picturesAhead();
        return player.currentTime() > 0;
    }));
    EXPECT_GE(aheadAtStart, 3u);
    EXPECT_FALSE(player.isWaitingForCurrentItem());
}

} // namespace
} // namespace tandrel::av
