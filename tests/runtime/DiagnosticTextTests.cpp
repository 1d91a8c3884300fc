// The diagnostic lines over the full-screen picture: which lines the switches pick and in which
// order, the state suffixes, the refresh strip, time codes without an hour limit, the clock offset,
// layer texts cut by characters, and the controller's switches winning over the local ones.
#include "runtime/DiagnosticText.h"

#include "engine/environment/PlaybackEnvironment.h"
#include "engine/playback/PlaybackManager.h"
#include "model/Composition.h"
#include "model/foundation/coding/Coding.h"
#include "runtime/DiagnosticInputs.h"
#include "support/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>

namespace tandrel {
namespace {

// Sets only the line named by the member pointer to true; every other switch stays unset.
PlaybackDiagnosticOverlay only(std::optional<bool> PlaybackDiagnosticOverlay::*line) {
    PlaybackDiagnosticOverlay switches;
    switches.*line = true;
    return switches;
}

// Seven values in the struct's member order turn every line on.
PlaybackDiagnosticOverlay allOn() {
    return {true, true, true, true, true, true, true};
}

TEST(DiagnosticTextTest, TimeCodesIgnoreTheSignLetHoursGrowAndRejectWhatDoesNotFit) {
    struct Case {
        double seconds;
        const char* text;
    };
    // 3661.5 s is 1 h 1 min 1 s 500 ms. Hours grow past two digits, so 3600000.25 s prints 1000
    // hours. A negative time prints its magnitude, and infinity, NaN or a value too large print
    // "*".
    const Case cases[] = {
        {0, "00:00:00.000"},
        {3661.5, "01:01:01.500"},
        {-1.5, "00:00:01.500"},
        {3600000.25, "1000:00:00.250"},
        {std::numeric_limits<double>::infinity(), "*"},
        {std::nan(""), "*"},
        {1e16, "*"}, // its milliseconds do not fit 64 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatTimeCode(c.seconds), c.text) << c.seconds;
}

TEST(DiagnosticTextTest, StateLineWordAndSuffixes) {
    struct Case {
        const char* what;
        DiagnosticInputs inputs;
        const char* line;
    };
    auto base = [] {
        DiagnosticInputs inputs;
        inputs.switches = only(&PlaybackDiagnosticOverlay::playbackState);
        inputs.playbackStateName = "playing";
        return inputs;
    };
    DiagnosticInputs mutedPrerolled = base();
    mutedPrerolled.mute = true;
    mutedPrerolled.mediaPrerolled = true;
    DiagnosticInputs frozen = base();
    frozen.frozen = true;
    // A waiting reason takes the place of "[prerolled]", while "[MUTE]" stays.
    DiagnosticInputs waiting = mutedPrerolled;
    waiting.waitingReason = "EvaluatingBufferingRate";
    DiagnosticInputs failed = base();
    failed.mediaPrerolled = true;
    failed.mediaPrerollFailed = true;
    // "frozen" replaces the state name. A failed preroll prints "[preroll failed]" instead of
    // "[prerolled]".
    const Case cases[] = {
        {"muted and prerolled", mutedPrerolled, "\u2022 State: playing [MUTE] [prerolled]"},
        {"frozen whatever the state", frozen, "\u2022 State: frozen"},
        {"a waiting reason instead of preroll", waiting,
         "\u2022 State: playing [MUTE] EvaluatingBufferingRate"},
        {"a failed preroll first", failed, "\u2022 State: playing [preroll failed]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(diagnosticText(c.inputs), c.line) << c.what;
}

TEST(DiagnosticTextTest, RefreshStripCountsMissedRefreshesNewestFirst) {
    DiagnosticInputs inputs;
    inputs.switches = only(&PlaybackDiagnosticOverlay::vsyncRefresh);
    const std::string title = "\u2022 V-Sync Refresh: ";

    // Each of the 64 bits gives one character, the lowest first: '-' for a set bit and ' ' for a
    // clear one. The count in parentheses is the clear bits. With the value 1 only the first
    // character is '-', leaving 63 missed; delayed frames add " D:3".
    inputs.vsyncRefreshes = ~std::uint64_t{0};
    EXPECT_EQ(diagnosticText(inputs), title + std::string(64, '-') + " (0)");
    inputs.vsyncRefreshes = 0;
    EXPECT_EQ(diagnosticText(inputs), title + std::string(64, ' ') + " (64)");
    inputs.vsyncRefreshes = 1; // only the latest refresh presented
    inputs.delayedOutputFrames = 3;
    EXPECT_EQ(diagnosticText(inputs), title + "-" + std::string(63, ' ') + " (63) D:3");
}

TEST(DiagnosticTextTest, TimeCodeLinesOverlaysThenSlideQueueThenClock) {
    DiagnosticInputs inputs;
    inputs.switches = only(&PlaybackDiagnosticOverlay::timeCode);
    // A rate of 1 or -1 picks the arrow, and a missing time prints as dots. Names and identifiers
    // are cut to 15 characters, not bytes. "Überschriftenzeile lang" becomes "Überschriftenze",
    // and the 20-letter identifier becomes its first 15.
    inputs.overlays = {
        {.rate = 1,
         .currentTime = 2.5,
         .layerIdentifier = "L1",
         .layerName = "\u00DCberschriftenzeile lang",
         .sourceDescription = "<FrameSourceImage: 0x10>"},
        {.rate = -1, .currentTime = std::nullopt, .sourceDescription = "<FrameSourceBlank: 0x20>"},
    };
    // The slide queue's line, here with a NaN rate, starts with the square and follows the
    // overlays. The host time of 100 s ends the text as 00:01:40.000.
    inputs.slideQueue = DiagnosticLayerSource{.rate = std::nan(""),
                                              .currentTime = 61,
                                              .layerIdentifier = "ABCDEFGHIJKLMNOPQRST",
                                              .layerName = "Base",
                                              .sourceDescription = "<FrameSourceAVQueue: 0x30>"};
    inputs.hostTime = 100;
    EXPECT_EQ(
        diagnosticText(inputs),
        "\u25B6 00:00:02.500 L1 \"\u00DCberschriftenze\" <FrameSourceImage: 0x10>\n"
        "\u25C0 \u00B7\u00B7 \u00B7\u00B7 \u00B7\u00B7 \u00B7\u00B7\u00B7  \"\" <FrameSourceBlank: 0x20>\n"
        "\u25A0 00:01:01.000 ABCDEFGHIJKLMNO \"Base\" <FrameSourceAVQueue: 0x30>\n"
        "\u2509 00:01:40.000 [00:01:40.000]");
}

TEST(DiagnosticTextTest, ClockLineShowsTheControllerOffsetAndItsDrift) {
    DiagnosticInputs inputs;
    inputs.switches = only(&PlaybackDiagnosticOverlay::timeCode);
    inputs.hostTime = 100;
    // The shown time is host time plus targetDiff: 100 − 1.5 = 98.5 s. Δ is targetDiff minus
    // initialTargetDiff: −1.5 − (−1) = −0.5, and 2 − 1.75 = +0.25.
    inputs.mediaClock = DiagnosticClock{.targetDiff = -1.5, .initialTargetDiff = -1};
    EXPECT_EQ(diagnosticText(inputs), "\u2509 00:01:38.500 [00:01:40.000 - 00:00:01.500] \u0394-0.500");
    inputs.mediaClock = DiagnosticClock{.targetDiff = 2, .initialTargetDiff = 1.75};
    EXPECT_EQ(diagnosticText(inputs), "\u2509 00:01:42.000 [00:01:40.000 + 00:00:02.000] \u0394+0.250");
}

TEST(DiagnosticTextTest, AllLinesInOrder) {
    DiagnosticInputs inputs;
    inputs.switches = allOn();
    inputs.playbackStateName = "stalled";
    inputs.currentTrack = SpecialTrack::id;
    inputs.currentSlide = DiagnosticSlide{"S1", "Opening"};
    inputs.vsyncRefreshes = ~std::uint64_t{0};
    // The order is state, clock, track, slide, next in queue, then refresh strip. Empty
    // slide-queue and overlay inputs print no time-code lines of their own.
    EXPECT_EQ(diagnosticText(inputs), "\u2022 State: stalled\n"
                                      "\u2509 00:00:00.000 [00:00:00.000]\n"
                                      "\u2022 Current Track: /id\n"
                                      "\u2022 Current Slide: S1 \"Opening\"\n"
                                      "\u2022 Next in Queue:  \"\"\n"
                                      "\u2022 V-Sync Refresh: " +
                                          std::string(64, '-') + " (0)");
    inputs.currentTrack = SpecialTrack::blank;
    inputs.switches = only(&PlaybackDiagnosticOverlay::currentTrack);
    EXPECT_EQ(diagnosticText(inputs), "\u2022 Current Track: /blank");
    // SpecialTrack::id and ::blank print as "/id" and "/blank"; ::playback prints nothing after
    // the title.
    inputs.currentTrack = SpecialTrack::playback;
    EXPECT_EQ(diagnosticText(inputs), "\u2022 Current Track: ");
}

TEST(DiagnosticTextTest, PushedSwitchesWinOverLocalOnesEvenWhenAllOff) {
    NotificationCenter center;
    UserDefaults defaults{std::make_unique<InMemoryUserDefaultsStorage>(), center};
    PlaybackEnvironment environment{defaults, center};
    DiagnosticInputs inputs;
    inputs.playbackStateName = "playing";

    // With "ShowDiagnosticOverlay" off, the local switches print nothing.
    inputs.switches = environment.diagnosticOverlay();
    EXPECT_EQ(diagnosticText(inputs), ""); // "ShowDiagnosticOverlay" off, nothing pushed

    defaults.set("ShowDiagnosticOverlay", true);
    defaults.set("ShowDiagnosticPlaybackState", true);
    inputs.switches = environment.diagnosticOverlay();
    EXPECT_EQ(diagnosticText(inputs), "\u2022 State: playing");

    // Pushed switches, even all unset, replace the local ones that are on.
    environment.setPlaybackDefaults(PlaybackDefaults{.diagnosticOverlay = PlaybackDiagnosticOverlay{}});
    inputs.switches = environment.diagnosticOverlay();
    EXPECT_EQ(diagnosticText(inputs), "");
}

TEST(DiagnosticTextTest, SourceDescriptionNamesClassAndAddress) {
    int object = 0;
    std::string text = frameSourceDescription("FrameSourceAVQueue", &object);
    // The class name is followed by the object's address in lowercase hexadecimal.
    EXPECT_TRUE(std::regex_match(text, std::regex("<FrameSourceAVQueue: 0x[0-9a-f]+>"))) << text;
}

TEST(DiagnosticTextTest, ReadsTheManagerAndItsTree) {
    FakeMainThread main;
    CompositionState state;
    state.items.emplace();
    state.items->insert(ItemID{"S1", std::nullopt});
    state.slide.emplace();
    (*state.slide)["S1"] = SlideState{};
    (*state.slide)["S1"].name = "Opening";
    // The composition holds slide S1, named "Opening". The queue is drained before the manager is
    // changed.
    auto manager = PlaybackManager::make(Composition::make(nullptr, {}, state), 1);
    main.queue.drain();
    manager->setMute(true);
    manager->setFrozen(true);
    manager->setCurrentTrack(SpecialTrack::blank);

    NotificationCenter center;
    UserDefaults defaults{std::make_unique<InMemoryUserDefaultsStorage>(), center};
    PlaybackEnvironment environment{defaults, center};
    // With nothing pushed and no local default set, the gathered switches are nullopt.
    EXPECT_EQ(gatherDiagnosticInputs(*manager, environment, "playing", 0, 0).switches, std::nullopt);

    environment.setPlaybackDefaults(PlaybackDefaults{.diagnosticOverlay = PlaybackDiagnosticOverlay{
                                                         .playbackState = true,
                                                         .timeCode = true,
                                                         .currentTrack = true,
                                                         .currentSlide = true,
                                                     }});
    // The sample gives an offset of +10 s against host time 100, shown as 01:50 with no drift.
    environment.takeClockSample(110, 100);
    std::string text = diagnosticText(gatherDiagnosticInputs(*manager, environment, "playing", 100, 0));
    // The frozen manager prints "frozen" in place of the "playing" passed in, keeps "[MUTE]", and
    // has no preroll suffix.
    EXPECT_EQ(text.rfind("\u2022 State: frozen [MUTE]", 0), 0u) << text;
    EXPECT_NE(text.find("\u2509 00:01:50.000 [00:01:40.000 + 00:00:10.000] \u0394+0.000"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\u2022 Current Track: /blank\n\u2022 Current Slide: S1 \"Opening\""),
              std::string::npos)
        << text;
}

} // namespace
} // namespace tandrel
