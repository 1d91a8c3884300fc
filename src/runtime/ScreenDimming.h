#pragma once
// Whether a player's screen is dimmed, and the brightness it asks the display for. Controllers
// send the display's settings (the brightness to use, whether to apply it at all, and whether
// blank output dims the screen); the output tells what it shows (a frame marked dimmed, the blank
// or the identification track) and whether the program is hidden. The screen is dimmed exactly
// when the settings apply a brightness and allow dimming, the output is blank, the program is not
// hidden and the identification track is not on. Main thread.
#include "model/records/GScreenState.h"

#include <optional>

namespace tandrel {

// The display's brightness as the machine exposes it; a level is from 0 (dark) to 1 (full).
class BrightnessControl {
public:
    virtual ~BrightnessControl() = default;
    // The level the display had before it was first set (its user's choice); -1 when unknown.
    virtual double standardBrightness() = 0;
    virtual void setBrightness(double level) = 0;
};

class ScreenDimming {
public:
    // The level asked for while dimmed.
    static constexpr double dimmedLevel = 0;

    // `control` (none: the decision is still made and kept, nothing is set) outlives this.
    explicit ScreenDimming(BrightnessControl* control) : control_(control) {}

    // The display's settings a received state carries; fields it leaves unset change nothing.
    void applySettings(const GScreenState& state);

    // What the output shows and whether the program is shown at all.
    void setBlankContent(bool blank);
    void setBlankTrack(bool blank);
    void setIdentificationTrack(bool shown);
    void setActive(bool active);

    // The decision again; with `force` the brightness is set even when the decision stays.
    void update(bool force);
    // Sets the brightness for the current decision (only while a brightness is to be applied).
    void applyBrightness();

    bool isDimmed() const { return isDimmed_; }
    std::optional<double> screenBrightness() const { return screenBrightness_; }
    std::optional<bool> screenBrightnessApply() const { return screenBrightnessApply_; }
    std::optional<bool> autoDim() const { return autoDim_; }
    std::optional<RefreshRate> refreshRate() const { return refreshRate_; }

private:
    void setFlag(bool& flag, bool value);

    BrightnessControl* control_;
    std::optional<RefreshRate> refreshRate_; // kept; nothing here depends on it
    std::optional<double> screenBrightness_;
    std::optional<bool> screenBrightnessApply_;
    std::optional<bool> autoDim_;
    bool blankContent_ = false;
    bool blankTrack_ = false;
    bool identificationTrack_ = false;
    bool active_ = true;
    bool isDimmed_ = false;
};

} // namespace tandrel
