/*
 * Checks the preview's pure computations without widgets. marginsTurnedBy moves margins to match a
 * player's orientation. PreviewSettings::compute turns the compositor's presence, the selected
 * player's facts, the view and the canvas aspect into an aspect ratio, player info, frozen and
 * mute. letterboxed fits the largest centred box of a ratio into the given bounds.
 */
#include "ui/preview/PreviewSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tandrel {
namespace {

// Four distinct values, so each case shows which side a margin moved to.
constexpr PlayerMargin sample{.top = 0.1, .left = 0.2, .bottom = 0.3, .right = 0.4};

TEST(PreviewMargins, AQuarterTurnedPlayerShowsItsMarginsOnTheUprightCanvas) {
    // Expected values are positional in top, left, bottom, right order. For 5 and 6 the top takes
    // the right margin (0.4), and each other side takes its neighbour's. For 7 and 8 the turn goes
    // the other way, so the top takes the left margin (0.2). Orientations 1 to 4 and the
    // out-of-range 0 and 9 keep the margins as they are.
    struct Case {
        int orientation;
        PlayerMargin expected;
    } cases[] = {
        {1, sample},
        {2, sample},
        {3, sample},
        {4, sample},
        {5, {0.4, 0.1, 0.2, 0.3}},
        {6, {0.4, 0.1, 0.2, 0.3}},
        {7, {0.2, 0.3, 0.4, 0.1}},
        {8, {0.2, 0.3, 0.4, 0.1}},
        {0, sample},
        {9, sample},
    };
    for (const auto& c : cases)
        EXPECT_EQ(marginsTurnedBy(sample, c.orientation), c.expected) << "orientation " << c.orientation;
}

// Sets both the player's orientation and its info orientation, so a test can see compute turn the
// margins while resetting the info to upright.
PreviewPlayerFacts turnedPlayer(int orientation) {
    PreviewPlayerFacts player;
    player.effectiveMargins = sample;
    player.orientation = orientation;
    player.info.orientation = std::uint32_t(orientation);
    player.info.saturation = 0.5;
    return player;
}

TEST(PreviewSettings, ThePlayerViewShowsThePlayerUprightWithTurnedMarginsTheSlideViewNeutral) {
    // The view is left at its default, which computes the same as View::player, as switching back
    // below shows.
    PreviewInputs inputs{.hasCompositor = true, .player = turnedPlayer(6), .canvasAspect = 9.0 / 16};
    const auto playerView = PreviewSettings::compute(inputs);
    EXPECT_EQ(playerView.aspectRatio, 9.0 / 16);
    EXPECT_EQ(playerView.playerInfo.margins, (PlayerMargin{0.4, 0.1, 0.2, 0.3}));
    EXPECT_EQ(playerView.playerInfo.orientation, 1U) << "the preview shows the canvas unrotated";
    EXPECT_EQ(playerView.playerInfo.saturation, 0.5) << "the player's own display settings apply";

    inputs.view = Compositor::View::slide;
    const auto slideView = PreviewSettings::compute(inputs);
    // The slide view ignores the player entirely, giving the default info.
    EXPECT_EQ(slideView.playerInfo, PlayerInfo::defaultValue());

    inputs.view = Compositor::View::player;
    EXPECT_EQ(PreviewSettings::compute(inputs), playerView)
        << "switching back restores the player's settings";

    // Without effective margins, the margins are zero even in the player view.
    inputs.player->effectiveMargins.reset();
    EXPECT_EQ(PreviewSettings::compute(inputs).playerInfo.margins, PlayerMargin{})
        << "a player without a margin box previews without margins";
}

TEST(PreviewSettings, FrozenAndMutedFollowTheSelectedPlayerOnly) {
    struct Case {
        const char* name;
        bool hasCompositor;
        std::optional<PreviewPlayerFacts> player;
        bool frozen;
        bool mute;
    };
    PreviewPlayerFacts paused;
    paused.isPlaying = false;
    PreviewPlayerFacts muted;
    muted.mute = true;
    // Frozen only with a compositor and a player that is not playing; a missing player or
    // compositor gives neither frozen nor mute.
    const Case cases[] = {
        {"playing", true, PreviewPlayerFacts{}, false, false},
        {"paused", true, paused, true, false},
        {"muted", true, muted, false, true},
        {"no player", true, std::nullopt, false, false},
        {"no compositor", false, std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        // Designated initialisers leave the view and the canvas aspect at their defaults.
        const auto settings =
            PreviewSettings::compute({.hasCompositor = c.hasCompositor, .player = c.player});
        EXPECT_EQ(settings.frozen, c.frozen) << c.name;
        EXPECT_EQ(settings.mute, c.mute) << c.name;
    }
}

TEST(PreviewSettings, AMissingOrUnusableRatioFillsThePaneWithNeutralSettings) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Only a finite positive ratio is kept: absent, zero, negative, NaN and infinity each give no
    // ratio.
    for (std::optional<double> ratio :
         {std::optional<double>{}, std::optional<double>{0.0}, std::optional<double>{-1.0},
          std::optional<double>{nan}, std::optional<double>{inf}})
        EXPECT_EQ(PreviewSettings::compute({.hasCompositor = true, .canvasAspect = ratio}).aspectRatio,
                  std::nullopt);
    // A valid ratio and player facts still give neutral settings once there is no compositor.
    const auto withoutCompositor = PreviewSettings::compute(
        {.hasCompositor = false, .player = turnedPlayer(6), .canvasAspect = 16.0 / 9});
    EXPECT_EQ(withoutCompositor.aspectRatio, std::nullopt);
    EXPECT_EQ(withoutCompositor.playerInfo, PlayerInfo::defaultValue());
}

// For 400×300 at 16:9 the width stays 400, the height is 400×9/16 = 225, and y = (300−225)/2 =
// 37.5. At 9:16 the height stays 300, the width is 300×9/16 = 168.75, and x = (400−168.75)/2 =
// 115.625. A missing or zero ratio, or zero-width bounds, return the bounds unchanged.
TEST(Letterbox, ThePictureIsTheLargestCentredBoxOfTheRatio) {
    struct Case {
        Rect bounds;
        std::optional<double> ratio;
        Rect expected;
    } cases[] = {
        {{0, 0, 400, 300}, 16.0 / 9, {0, 37.5, 400, 225}},       // wide picture: bars above and below
        {{0, 0, 400, 300}, 9.0 / 16, {115.625, 0, 168.75, 300}}, // tall picture: bars at the sides
        {{10, 20, 160, 90}, 16.0 / 9, {10, 20, 160, 90}},        // exact fit keeps the origin
        {{0, 0, 400, 300}, std::nullopt, {0, 0, 400, 300}},
        {{0, 0, 400, 300}, 0.0, {0, 0, 400, 300}},
        {{0, 0, 0, 300}, 2.0, {0, 0, 0, 300}},
    };
    for (const auto& c : cases) {
        const Rect box = letterboxed(c.bounds, c.ratio);
        // EXPECT_DOUBLE_EQ allows a few units in the last place, so fractional results such as
        // 115.625 compare reliably.
        EXPECT_DOUBLE_EQ(box.x, c.expected.x);
        EXPECT_DOUBLE_EQ(box.y, c.expected.y);
        EXPECT_DOUBLE_EQ(box.width, c.expected.width);
        EXPECT_DOUBLE_EQ(box.height, c.expected.height);
    }
}

} // namespace
} // namespace tandrel
