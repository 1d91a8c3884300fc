// Received states applied to a local player over a real playback manager: slide numbers and seek,
// track and mute, freezing, the screen settings, one-shot commands and new composition content;
// and the player's own report.
#include "engine/playback/PlaybackManager.h"
#include "model/Composition.h"
#include "model/Slide.h"
#include "runtime/ManagedPlayer.h"
#include "support/ManualMainQueue.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

CompositionState slides(std::initializer_list<const char*> identifiers) {
    CompositionState state;
    state.items.emplace();
    state.slide.emplace();
    for (const char* identifier : identifiers) {
        state.items->insert(ItemID{identifier, std::nullopt});
        SlideState slide;
        slide.name = identifier;
        (*state.slide)[identifier] = slide;
    }
    return state;
}

class ManagedPlayerTest : public ::testing::Test {
protected:
    ManagedPlayerTest() {
        player.cleanStagingArea = [this](bool includingPersistentCache) {
            cleans.push_back(includingPersistentCache);
        };
    }

    std::string currentSlide() const {
        auto slide = manager->currentSlide();
        return slide ? slide->identifier() : "none";
    }
    void apply(const GScreenState& state) {
        player.applyRemoteState(state);
        main.queue.drain();
    }

    FakeMainThread main;
    std::shared_ptr<PlaybackManager> manager =
        PlaybackManager::make(Composition::make(nullptr, {}, slides({"S1", "S2", "S3"})), 1);
    ManagedPlayer player{manager, "Stage"};
    std::vector<bool> cleans;
};

TEST_F(ManagedPlayerTest, SlideNumbersCountFromOneAndFallBackToTheFirst) {
    struct Case {
        std::optional<std::int64_t> number;
        std::optional<double> seek;
        std::string slide;
    };
    const Case cases[] = {{2, std::nullopt, "S2"},
                          {std::nullopt, 1.5, "S2"},
                          {std::nullopt, std::nullopt, "S2"},
                          {0, std::nullopt, "S1"},
                          {3, std::nullopt, "S3"},
                          {4, std::nullopt, "S1"},
                          {std::numeric_limits<std::int64_t>::max(), std::nullopt, "S1"},
                          {std::numeric_limits<std::int64_t>::min(), std::nullopt, "S1"}};
    for (const Case& c : cases) {
        GScreenState state;
        state.slideNumber = c.number;
        state.seek = c.seek;
        apply(state);
        EXPECT_EQ(currentSlide(), c.slide) << c.number.value_or(-100);
    }
    EXPECT_EQ(player.currentSlideIndex(), 0);
    EXPECT_EQ(player.findSlide(std::nullopt, true)->identifier(), "S1");
}

TEST_F(ManagedPlayerTest, NewContentReplacesTheSlidesAndGoesToTheTarget) {
    GScreenState state;
    state.compstate = slides({"A", "B"});
    state.slideNumber = 2;
    apply(state);
    EXPECT_EQ(manager->composition()->slides().size(), 2u);
    EXPECT_EQ(currentSlide(), "B");
    EXPECT_EQ(manager->playerInfo().layout, CanvasLayout::fillScreen) << "compstate leaves the layout";

    GScreenState file;
    file.composition = CompositionFileData{};
    apply(file);
    EXPECT_EQ(manager->playerInfo().layout, CanvasLayout::marginBox) << "a composition file without layout";
}

TEST_F(ManagedPlayerTest, TrackMuteAndFreezing) {
    GScreenState state;
    state.trackID = "/blank";
    state.mute = false;
    apply(state);
    EXPECT_EQ(manager->currentTrack(), SpecialTrack::blank);
    EXPECT_FALSE(manager->mute());
    state = {};
    state.trackID = "/nonsense";
    apply(state);
    EXPECT_EQ(manager->currentTrack(), SpecialTrack::blank) << "other texts are ignored";
    state.trackID = "";
    apply(state);
    EXPECT_EQ(manager->currentTrack(), SpecialTrack::playback);

    state = {};
    state.playing = false;
    apply(state);
    EXPECT_TRUE(manager->isFrozen());
    apply(state);
    EXPECT_TRUE(manager->isFrozen());
    EXPECT_FALSE(*player.playbackReport().playing);
    state.playing = true;
    apply(state);
    EXPECT_FALSE(manager->isFrozen());
}

TEST_F(ManagedPlayerTest, ScreenSettingsAndCommands) {
    GScreenState state;
    state.blurType = BlurType_v1::fog;
    state.blurRadius = 0.25;
    state.saturation = 0.5;
    state.videoDelay = 40;
    state.gridPos = 3;
    state.screenID = "A1";
    state.gamma = GammaCurve::identity();
    state.run = std::set<std::string>{"/continueLoading", "/clearCacheAndReload", "/other"};
    apply(state);
    const auto& info = manager->playerInfo();
    EXPECT_EQ(info.blurType, BlurType::fog);
    EXPECT_EQ(info.blurRadius, 0.25);
    EXPECT_EQ(info.saturation, 0.5);
    EXPECT_EQ(info.videoDelay, 40);
    EXPECT_EQ(info.sliceGridPos, 3);
    EXPECT_EQ(manager->playerID(), "A1");
    EXPECT_EQ(cleans, (std::vector<bool>{true, false})) << "in set order, the persistent cache for the first";
}

TEST_F(ManagedPlayerTest, ReportNamesThePlayerAndItsPosition) {
    GScreenState state;
    state.slideNumber = 3;
    apply(state);
    auto report = player.playbackReport();
    EXPECT_EQ(report.name, "Stage#2");
    EXPECT_EQ(report.slideNumber, 2);
    EXPECT_EQ(report.trackID, "");
    EXPECT_FALSE(report.refreshRate) << "no display";
    player.setDisplay(PlayerDisplayFacts{50, std::vector<std::int64_t>{640, 360}, "EGL"});
    report = player.playbackReport();
    EXPECT_EQ(report.refreshRate, 50);
    EXPECT_EQ(report.size, (std::vector<std::int64_t>{640, 360}));
}

} // namespace
} // namespace tandrel
