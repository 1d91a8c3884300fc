// FFmpeg's warnings and errors reach the system log at their level, one a second at most with a
// count of those held back, also once a decoder has opened (the first decoder once silenced FFmpeg
// for the whole process); its informational lines do not.
#include "engine/av/MediaDecoder.h"
#include "model/foundation/SystemLog.h"
#include "support/FakeClock.h"
#include "support/VideoClips.h"

extern "C" {
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace tandrel::av {
namespace {

TEST(FFmpegLogTest, WarningsAndErrorsReachTheSystemLogOnceASecond) {
    auto clip = sharedClip("logged.mp4", "testsrc2=s=64x48:r=25:d=1");
    ASSERT_TRUE(clip);
    MediaDecoder decoder(clip->string(), [] { return false; });

    // Later than any time another case left the log's limit at.
    FakeClock clock(SteadyHostClock().now() + std::chrono::hours(24 * 1000));
    std::mutex mutex;
    std::vector<std::string> lines;
    struct Installed {
        explicit Installed(FakeClock& clock, LogSink sink) : previous(setLogSink(std::move(sink))) {
            setHostClock(&clock);
        }
        ~Installed() {
            setHostClock(nullptr);
            setLogSink(previous);
        }
        LogSink previous;
    } installed(clock, [&](std::string_view line) {
        std::lock_guard lock(mutex);
        lines.emplace_back(line);
    });

    av_log(nullptr, AV_LOG_INFO, "chatter\n");
    av_log(nullptr, AV_LOG_ERROR, "first error %d\n", 1);
    for (int i = 0; i < 5; ++i)
        av_log(nullptr, AV_LOG_WARNING, "flood\n");
    clock.advance(Seconds(1));
    av_log(nullptr, AV_LOG_WARNING, "a second later\n");

    std::lock_guard lock(mutex);
    // The count of what other cases' FFmpeg lines left held back may come first.
    if (!lines.empty() && lines.front().starts_with("… and "))
        lines.erase(lines.begin());
    EXPECT_EQ(lines, (std::vector<std::string>{"FFmpeg error: first error 1", "… and 5 more like it",
                                               "FFmpeg warning: a second later"}));
}

} // namespace
} // namespace tandrel::av
