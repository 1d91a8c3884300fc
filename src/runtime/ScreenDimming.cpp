/*
 * Decides whether the screen is dimmed, from the settings carried in screen states and from the
 * view's flags, and drives the brightness control. Every change calls update, which applies
 * brightness only when the decision flips or when it is forced.
 */
#include "runtime/ScreenDimming.h"

namespace tandrel {

void ScreenDimming::applySettings(const GScreenState& state) {
    if (state.refreshRate)
        refreshRate_ = *state.refreshRate;
    if (state.screenBrightness)
        screenBrightness_ = *state.screenBrightness; // used at the next decision
    if (state.screenBrightnessApply) {
        // This compares the optionals themselves, so going from unset to true counts as a change.
        // The forced update applies the brightness even when the dim decision stays the same.
        const bool changed = screenBrightnessApply_ != state.screenBrightnessApply;
        screenBrightnessApply_ = *state.screenBrightnessApply;
        if (changed)
            update(true);
    }
    if (state.autoDim) {
        autoDim_ = *state.autoDim;
        update(false);
    }
}

void ScreenDimming::setFlag(bool& flag, bool value) {
    flag = value;
    update(false);
}

void ScreenDimming::setBlankContent(bool blank) {
    setFlag(blankContent_, blank);
}
void ScreenDimming::setBlankTrack(bool blank) {
    setFlag(blankTrack_, blank);
}
void ScreenDimming::setIdentificationTrack(bool shown) {
    setFlag(identificationTrack_, shown);
}
void ScreenDimming::setActive(bool active) {
    setFlag(active_, active);
}

void ScreenDimming::update(bool force) {
    // All must hold: for example, apply and autoDim on with blank content dims an active screen,
    // unless the identification track is shown.
    const bool dim = screenBrightnessApply_.value_or(false) && autoDim_.value_or(false) &&
                     (blankContent_ || blankTrack_) && active_ && !identificationTrack_;
    if (dim == isDimmed_ && !force)
        return;
    isDimmed_ = dim;
    applyBrightness();
}

void ScreenDimming::applyBrightness() {
    // With apply off or no control, only the decision is recorded.
    if (!screenBrightnessApply_.value_or(false) || !control_)
        return;
    if (isDimmed_)
        control_->setBrightness(dimmedLevel);
    else if (screenBrightness_)
        control_->setBrightness(*screenBrightness_);
    else if (const double standard = control_->standardBrightness(); standard >= 0)
        control_->setBrightness(standard);
}

} // namespace tandrel
