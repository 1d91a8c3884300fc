// The dimming decision and the brightness it asks for, over a recording brightness control, and
// the kernel's backlight devices over a folder that stands in for /sys/class/backlight.
#include "RecordingBrightness.h"
#include "model/foundation/SystemLog.h"
#include "runtime/ScreenDimming.h"
#include "runtime/SysfsBacklight.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace tandrel {
namespace {

using testing::RecordingBrightness;

GScreenState settings(std::optional<bool> apply, std::optional<bool> autoDim,
                      std::optional<double> brightness = std::nullopt) {
    GScreenState state;
    state.screenBrightnessApply = apply;
    state.autoDim = autoDim;
    state.screenBrightness = brightness;
    return state;
}

TEST(ScreenDimming, DimsOnlyWhenEveryConditionHolds) {
    struct Case {
        std::optional<bool> apply, autoDim;
        bool blankContent, blankTrack, active, identificationTrack, dimmed;
    };
    const Case cases[] = {
        {true, true, true, false, true, false, true},   // a frame marked dimmed
        {true, true, false, true, true, false, true},   // the blank track
        {true, true, false, false, true, false, false}, // something to see
        {true, true, true, true, true, true, false},    // the identification track prevents it
        {true, true, true, false, false, false, false}, // the program is hidden
        {true, false, true, true, true, false, false},        {false, true, true, true, true, false, false},
        {std::nullopt, true, true, true, true, false, false}, // unset counts as off
        {true, std::nullopt, true, true, true, false, false},
    };
    for (const auto& c : cases) {
        RecordingBrightness control;
        ScreenDimming dimming(&control);
        dimming.setBlankContent(c.blankContent);
        dimming.setBlankTrack(c.blankTrack);
        dimming.setIdentificationTrack(c.identificationTrack);
        dimming.setActive(c.active);
        dimming.applySettings(settings(c.apply, c.autoDim, 0.6));
        EXPECT_EQ(dimming.isDimmed(), c.dimmed)
            << c.apply.value_or(false) << c.autoDim.value_or(false) << c.blankContent << c.blankTrack
            << c.active << c.identificationTrack;
        if (c.apply.value_or(false))
            EXPECT_EQ(control.levels.back(), c.dimmed ? ScreenDimming::dimmedLevel : 0.6);
        else
            EXPECT_TRUE(control.levels.empty()); // nothing is set unless asked to
    }
}

TEST(ScreenDimming, SettingsReEvaluateAsReceived) {
    RecordingBrightness control;
    ScreenDimming dimming(&control);
    dimming.setBlankTrack(true);
    // Applying the brightness for the first time forces a setting, a repeat does not.
    dimming.applySettings(settings(true, std::nullopt));
    EXPECT_EQ(control.levels, (std::vector<double>{0.8})); // the display's own level
    dimming.applySettings(settings(true, std::nullopt));
    EXPECT_EQ(control.levels.size(), 1u);

    // autoDim re-evaluates every time; only a changed decision sets the level.
    dimming.applySettings(settings(std::nullopt, true));
    EXPECT_TRUE(dimming.isDimmed());
    dimming.applySettings(settings(std::nullopt, true));
    EXPECT_EQ(control.levels, (std::vector<double>{0.8, ScreenDimming::dimmedLevel}));

    // A brightness is used from the next decision on: here, when the picture comes back.
    dimming.applySettings(settings(std::nullopt, std::nullopt, 0.3));
    EXPECT_EQ(control.levels.size(), 2u);
    dimming.setBlankTrack(false);
    EXPECT_FALSE(dimming.isDimmed());
    EXPECT_EQ(control.levels.back(), 0.3);

    // Switching the brightness off forces a decision, which then sets nothing.
    dimming.applySettings(settings(false, std::nullopt));
    dimming.setBlankTrack(true);
    EXPECT_FALSE(dimming.isDimmed());
    EXPECT_EQ(control.levels.size(), 3u);
}

TEST(ScreenDimming, UnknownStandardLevelIsLeftAloneAndNoControlKeepsTheDecision) {
    RecordingBrightness control;
    control.standard = -1;
    ScreenDimming dimming(&control);
    dimming.applySettings(settings(true, true));
    EXPECT_TRUE(control.levels.empty());

    ScreenDimming withoutControl(nullptr);
    withoutControl.setBlankContent(true);
    withoutControl.applySettings(settings(true, true));
    EXPECT_TRUE(withoutControl.isDimmed());
}

class SysfsBacklightTest : public ::testing::Test {
protected:
    void device(const std::string& name, const std::string& type, const std::string& maximum,
                const std::string& brightness) {
        std::filesystem::create_directories(folder.path() / name);
        std::ofstream(folder.path() / name / "type") << type << "\n";
        std::ofstream(folder.path() / name / "max_brightness") << maximum << "\n";
        std::ofstream(folder.path() / name / "brightness") << brightness << "\n";
    }
    std::string written(const std::string& name) {
        std::ifstream stream(folder.path() / name / "brightness");
        std::string text;
        stream >> text;
        return text;
    }

    TemporaryFolder folder;
};

TEST_F(SysfsBacklightTest, PrefersFirmwareDevicesAndWritesTheNearestStep) {
    device("acpi_video0", "firmware", "255", "128");
    device("intel_backlight", "raw", "1000", "400");
    device("broken", "firmware", "0", "0"); // no steps: unusable
    auto backlight = SysfsBacklight::find(folder.path());
    ASSERT_TRUE(backlight);
    EXPECT_EQ(backlight->device().filename(), "acpi_video0");
    EXPECT_NEAR(backlight->standardBrightness(), 128.0 / 255.0, 1e-9);

    backlight->setBrightness(0.5);
    EXPECT_EQ(written("acpi_video0"), "128");
    backlight->setBrightness(7); // clamped
    EXPECT_EQ(written("acpi_video0"), "255");
    backlight->setBrightness(std::nan(""));
    EXPECT_EQ(written("acpi_video0"), "255");
    // The user's level is the one read before the first change.
    EXPECT_NEAR(backlight->standardBrightness(), 128.0 / 255.0, 1e-9);
    EXPECT_EQ(written("intel_backlight"), "400");
}

TEST_F(SysfsBacklightTest, NoDeviceGivesNoneAndARefusedWriteIsLoggedOnce) {
    EXPECT_FALSE(SysfsBacklight::find(folder.path()));
    EXPECT_FALSE(SysfsBacklight::find(folder.path() / "missing"));

    device("panel", "raw", "100", "50");
    auto backlight = SysfsBacklight::find(folder.path());
    ASSERT_TRUE(backlight);
    // A folder in place of the file: every write is refused.
    std::filesystem::remove(folder.path() / "panel" / "brightness");
    std::filesystem::create_directory(folder.path() / "panel" / "brightness");
    std::vector<std::string> lines;
    auto previous = setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    backlight->setBrightness(0.2);
    backlight->setBrightness(0.3);
    setLogSink(previous);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(backlight->standardBrightness(), -1);
}

} // namespace
} // namespace tandrel
