// The frame processor: the delay rings count in display refreshes and stay bounded whatever delay
// is asked for; settings outside their domain are replaced (and logged) before they reach the GPU;
// each owner's finish is applied.
#include "engine/FrameProcessor.h"
#include "model/foundation/SystemLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tandrel {
namespace {

// Tests write the wanted settings into value; the processor holds this object and reads value
// through processorSettings, so a change made between calls takes effect on the processor's next
// call.
struct Settings : FrameProcessorConfiguration {
    FrameProcessorSettings value;
    FrameProcessorSettings processorSettings() const override { return value; }
};

// Frame number k, told apart by its image's colour.
Frame numbered(int k) {
    // The red channel carries the number. For example, k = 7 gives red 0.007, which number() turns
    // back into 7. The channel stays below 1 only for k up to 999.
    return Frame{ImageRecipe::constantColor({k / 1000.0, 0, 0, 1})};
}
int number(const std::optional<Frame>& frame) {
    // Multiplies red by 1000 and rounds, so 0.007 reads as 7. An absent frame reads as 0, which is
    // never a frame number because numbering starts at 1.
    return frame ? int(std::lround(frame->image->node().color0.red * 1000)) : 0;
}

class LogCapture {
public:
    LogCapture() {
        // Keeps the sink it replaces so the destructor can put it back; each LogCapture therefore
        // sees only the lines logged during its own lifetime.
        previous_ = setLogSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~LogCapture() { setLogSink(previous_); }
    std::vector<std::string> lines;

private:
    LogSink previous_;
};

class FrameProcessorTest : public ::testing::Test {
protected:
    Settings settings;
    // Members are built in the order they are declared, so settings must come before processor,
    // which is given it at construction.
    FrameProcessor processor{settings};

    // Calls of `delay` with a frame each time, until the first frame comes out; its call number.
    int firstOutputCall(double milliseconds, double rate) {
        // Sets the rate, then feeds frames 1, 2, 3 and so on until delay returns one. It returns 0
        // if nothing comes out within 999 calls.
        processor.measuredRefreshRate = rate;
        for (int call = 1; call < 1000; ++call)
            if (processor.delay(numbered(call), milliseconds, FrameProcessor::Queue::input))
                return call;
        return 0;
    }
};

TEST_F(FrameProcessorTest, DelaysCountInDisplayRefreshes) {
    EXPECT_EQ(firstOutputCall(100, 60), 7); // held 6 ticks
    // An empty call with zero delay empties the input ring (see ZeroDelayEmptiesTheQueue), so the
    // next measurement starts from nothing.
    processor.delay(std::nullopt, 0, FrameProcessor::Queue::input);
    // At 59.94 Hz, 100 ms is 5.994 ticks, which rounds to 6, the same as at 60 Hz.
    EXPECT_EQ(firstOutputCall(100, 59.94), 7);
    processor.delay(std::nullopt, 0, FrameProcessor::Queue::input);
    EXPECT_EQ(firstOutputCall(25, 60), 3); // 1.5 rounds away from zero: 2 ticks
    processor.delay(std::nullopt, 0, FrameProcessor::Queue::input);
    EXPECT_EQ(firstOutputCall(50, 60), 4); // n = 3: the first output on the fourth call
}

// 50 ms at 60 Hz is 3 ticks. Frame 1, given on call 1, comes out on call 4, and frame 3, given on
// call 3, comes out on call 6. The empty calls 2 and 5 still advance the ring and return nothing.
TEST_F(FrameProcessorTest, FramesComeOutInOrderAndEmptyCallsAdvanceTheRing) {
    processor.measuredRefreshRate = 60;
    auto q = FrameProcessor::Queue::output;
    EXPECT_FALSE(processor.delay(numbered(1), 50, q));
    EXPECT_FALSE(processor.delay(std::nullopt, 50, q));
    EXPECT_FALSE(processor.delay(numbered(3), 50, q));
    EXPECT_EQ(number(processor.delay(std::nullopt, 50, q)), 1);
    EXPECT_FALSE(processor.delay(std::nullopt, 50, q));
    EXPECT_EQ(number(processor.delay(std::nullopt, 50, q)), 3);
}

TEST_F(FrameProcessorTest, ShorterDelayReleasesTheOldestOfTheSurplus) {
    processor.measuredRefreshRate = 60;
    auto q = FrameProcessor::Queue::input;
    for (int k = 1; k <= 6; ++k)
        EXPECT_FALSE(processor.delay(numbered(k), 100, q));
    // 2000/60 ms at 60 Hz is 2 ticks. Only frame 1 is returned, frames 6 and 7 stay queued, and
    // frames 2 to 5 never come out.
    EXPECT_EQ(number(processor.delay(numbered(7), 2000.0 / 60, q)), 1); // 6 entries down to 2
    EXPECT_EQ(processor.queuedEntries(q), 2u);
    EXPECT_EQ(number(processor.delay(numbered(8), 2000.0 / 60, q)), 6);
}

TEST_F(FrameProcessorTest, ZeroDelayEmptiesTheQueue) {
    processor.measuredRefreshRate = 60;
    auto q = FrameProcessor::Queue::input;
    processor.delay(numbered(1), 100, q);
    processor.delay(numbered(2), 100, q);
    // With zero delay, a given frame comes straight back and the frames already queued are
    // dropped.
    EXPECT_EQ(number(processor.delay(numbered(3), 0, q)), 3);
    EXPECT_EQ(processor.queuedEntries(q), 0u);
    processor.delay(numbered(4), 100, q);
    processor.delay(numbered(5), 100, q);
    // With zero delay and no frame given, the oldest queued frame (4) comes out and the rest (5)
    // are dropped.
    EXPECT_EQ(number(processor.delay(std::nullopt, 0, q)), 4);
    EXPECT_EQ(processor.queuedEntries(q), 0u);
}

TEST_F(FrameProcessorTest, DelayRingStaysBoundedWhateverIsAsked) {
    LogCapture log;
    auto q = FrameProcessor::Queue::input;
    processor.measuredRefreshRate = 60;
    // A peer may send any delay; a controller never sends more than a second, and a longer one
    // would hold seconds of full pictures.
    for (int k = 0; k < 400; ++k)
        processor.delay(numbered(1), 1e7, q);
    // 1e7 ms is cut to one second, which is 60 entries at 60 Hz.
    EXPECT_EQ(processor.queuedEntries(q), 60u);
    EXPECT_EQ(log.lines.size(), 1u); // said once, not at every refresh

    // A rate of 1e9 is capped at 240 Hz, so one second needs 240 entries.
    processor.measuredRefreshRate = 1e9;
    for (int k = 0; k < 800; ++k)
        processor.delay(numbered(1), 1000, q);
    EXPECT_EQ(processor.queuedEntries(q), 240u); // a second at 240 Hz

    for (double bad : {std::nan(""), -5.0, std::numeric_limits<double>::infinity()}) {
        // NaN, negative and infinite delays act as zero: each frame comes straight back and the
        // ring is empty afterwards.
        EXPECT_EQ(number(processor.delay(numbered(9), bad, q)), 9) << bad;
        EXPECT_EQ(number(processor.delay(numbered(10), bad, q)), 10) << bad;
        EXPECT_EQ(processor.queuedEntries(q), 0u);
    }
    // One line comes from the one-second cap and one line from each of the three bad values.
    EXPECT_EQ(log.lines.size(), 4u); // one line for each bad delay, however often it comes
    processor.measuredRefreshRate = std::nan("");
    // A NaN refresh rate holds nothing: even a 100 ms delay returns the frame at once.
    EXPECT_EQ(number(processor.delay(numbered(2), 100, q)), 2);
}

TEST_F(FrameProcessorTest, SettingsOutsideTheirDomainAreReplacedAndLoggedOnce) {
    LogCapture log;
    settings.value.orientation = ImageOrientation(9);
    settings.value.opacity = std::nan("");
    settings.value.saturation = std::numeric_limits<double>::infinity();
    settings.value.contrast = 1e300; // finite, but not in single precision
    settings.value.gamma.red.middle = std::nanf("");
    settings.value.layout = FrameProcessorLayout::rectBox({std::nan(""), 0, 1, 1});
    // Three checks of the same bad settings all give the same replacements but produce only one
    // log line.
    for (int k = 0; k < 3; ++k) {
        FrameProcessorSettings s = processor.checkedSettings();
        EXPECT_EQ(s.orientation, ImageOrientation::up);
        // A NaN opacity becomes no opacity at all, not a number.
        EXPECT_FALSE(s.opacity);
        EXPECT_EQ(s.saturation, 1);
        EXPECT_EQ(s.contrast, 1);
        EXPECT_EQ(s.gamma.red.middle, 1.0f);
        EXPECT_EQ(s.layout.box, LayerRect::defaultValue());
    }
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("orientation 9"), std::string::npos);
    EXPECT_NE(log.lines[0].find("opacity"), std::string::npos);

    settings.value = {};
    // A different bad setting is logged again, with a line of its own.
    settings.value.orientation = ImageOrientation(0);
    EXPECT_EQ(processor.checkedSettings().orientation, ImageOrientation::up);
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST_F(FrameProcessorTest, BlendModesOutsideTheTableBecomeNormalAndAreLogged) {
    struct Case {
        int mode;
        LayerBlending checked;
        bool logged;
    };
    // Modes 0 to 22 pass through unchanged and without a log line; 23, 99 and -1 become normal and
    // are logged.
    for (const auto& test : {Case{23, LayerBlending::normal, true}, Case{99, LayerBlending::normal, true},
                             Case{-1, LayerBlending::normal, true}, Case{22, LayerBlending(22), false},
                             Case{0, LayerBlending::normal, false}}) {
        LogCapture log;
        settings.value = {};
        settings.value.outputBlending = LayerBlending(test.mode);
        EXPECT_EQ(processor.checkedSettings().outputBlending, test.checked) << test.mode;
        // process applies the checked blending even to a frame that has no image.
        EXPECT_EQ(processor.process(Frame{}).blending, test.checked) << test.mode;
        ASSERT_EQ(log.lines.size(), test.logged ? 1u : 0u) << test.mode;
        if (test.logged) {
            EXPECT_NE(log.lines[0].find("blend mode " + std::to_string(test.mode)), std::string::npos);
        }
    }
}

TEST_F(FrameProcessorTest, BlurRadiusSettingsAboveOneHalfActAsOneHalf) {
    struct Case {
        double setting;
        std::optional<double> checked;
    };
    LogCapture log;
    const double huge = 1e39; // beyond single precision
    // Anything above one half, including values beyond single precision and infinity, becomes 0.5;
    // NaN becomes no radius.
    for (const auto& test :
         {Case{huge, 0.5}, Case{std::numeric_limits<double>::infinity(), 0.5}, Case{0.8, 0.5}, Case{0.5, 0.5},
          Case{0.25, 0.25}, Case{std::nan(""), std::nullopt}}) {
        settings.value = {};
        settings.value.blurType = BlurType::lens;
        settings.value.blurRadius = test.setting;
        EXPECT_EQ(processor.checkedSettings().blurRadius, test.checked) << test.setting;
    }
}

TEST_F(FrameProcessorTest, FramesWithoutImageStayWithoutImageAndCarryTheBlending) {
    settings.value.outputBlending = LayerBlending::screen;
    Frame in{std::nullopt, true, true, LayerBlending::normal};
    // The image stays absent and the dynamic-range and dimmed flags pass through, but the blending
    // is replaced by outputBlending.
    Frame out = processor.process(in);
    EXPECT_FALSE(out.image);
    EXPECT_TRUE(out.wantsExtendedDynamicRange);
    EXPECT_TRUE(out.dimmed);
    EXPECT_EQ(out.blending, LayerBlending::screen);
}

TEST_F(FrameProcessorTest, OwnersFinish) {
    processor.parentRect = {0, 0, 160, 90};
    Frame source{ImageRecipe::constantColor({0.5, 0.5, 0.5, 1}).cropped({0, 0, 160, 90})};
    // A layer stays a bounded recipe, for the compositing pass to fold.
    EXPECT_EQ(processor.process(source).image->extent(), (Rect{0, 0, 160, 90}));

    settings.value.role = FrameProcessorRole::player;
    settings.value.layout = FrameProcessorLayout::fillScreen();
    settings.value.orientation = ImageOrientation::right;
    auto player = processor.process(source).image;
    // A 160×90 source turned right fills a 90×160 canvas.
    EXPECT_EQ(player->extent(), (Rect{0, 0, 90, 160})); // over black, cropped to the turned canvas

    settings.value.role = FrameProcessorRole::slideThumbnail;
    EXPECT_TRUE(processor.process(source).image->extent().isInfinite()); // over unbounded black
}

TEST_F(FrameProcessorTest, RunDelaysThenProcesses) {
    processor.measuredRefreshRate = 60;
    processor.parentRect = {0, 0, 16, 9};
    // 50 ms at 60 Hz is 3 ticks, so run holds frames 1 to 3 and returns frame 1 on the fourth
    // call, after processing it.
    settings.value.inputDelay = 50;
    settings.value.outputBlending = LayerBlending::multiply;
    for (int k = 1; k <= 3; ++k)
        EXPECT_FALSE(processor.run(numbered(k)));
    auto out = processor.run(numbered(4));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->blending, LayerBlending::multiply);
    // The processed image's extent equals parentRect.
    EXPECT_EQ(out->image->extent(), (Rect{0, 0, 16, 9}));
}

} // namespace
} // namespace tandrel
