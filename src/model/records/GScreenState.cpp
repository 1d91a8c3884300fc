#include "model/records/GScreenState.h"
#include "model/foundation/coding/Coding.h"

#include "model/foundation/Coalescable.h"
#include "model/records/RecordMerge.h"

#include <random>

namespace tandrel {

std::int64_t processSequenceRealm() {
    static const std::int64_t realm = [] {
        std::random_device source;
        return std::uniform_int_distribution<std::int64_t>(1, 99998)(source);
    }();
    return realm;
}

GScreenState GScreenState::fresh() {
    GScreenState state;
    state.seqrealm = processSequenceRealm();
    return state;
}

void GScreenState::coalesce(const GScreenState& later) {
    replaceIfPresent(gamma, later.gamma);
    replaceIfPresent(content, later.content);

    // A new composition starts at its beginning; a new slide at the slide's start.
    if (later.composition)
        slideNumber.reset();
    if (later.composition || later.slideNumber)
        seek.reset();
    replaceIfPresent(trackID, later.trackID);
    replaceIfPresent(screenID, later.screenID);
    replaceIfPresent(slideNumber, later.slideNumber);
    replaceIfPresent(seek, later.seek);
    replaceIfPresent(playing, later.playing);

    mergeEntries(layers, later.layers);

    replaceIfPresent(fillMode, later.fillMode);
    replaceIfPresent(layout, later.layout);
    replaceIfPresent(margins, later.margins);
    replaceIfPresent(skew, later.skew);
    replaceIfPresent(slice, later.slice);
    replaceIfPresent(grid, later.grid);
    replaceIfPresent(gridPos, later.gridPos);
    replaceIfPresent(temp, later.temp);
    replaceIfPresent(tint, later.tint);
    replaceIfPresent(saturation, later.saturation);
    replaceIfPresent(brightness, later.brightness);
    replaceIfPresent(contrast, later.contrast);
    replaceIfPresent(vibrance, later.vibrance);
    replaceIfPresent(videoDelay, later.videoDelay);
    replaceIfPresent(blurRadius, later.blurRadius);
    replaceIfPresent(blurType, later.blurType);
    replaceIfPresent(blurBorder, later.blurBorder);
    replaceIfPresent(refreshRate, later.refreshRate);

    tandrel::coalesce(compstate, later.compstate);
    // A player applies a compstate whenever it has one, so a later legacy composition would
    // never be shown beside it.
    if (later.composition && !compstate)
        composition = later.composition;

    replaceIfPresent(seqclock, later.seqclock);
    replaceIfPresent(seqrealm, later.seqrealm);
    replaceIfPresent(orient, later.orient);
    replaceIfPresent(mute, later.mute);
    replaceIfPresent(displayMode, later.displayMode);
    replaceIfPresent(screenBrightness, later.screenBrightness);
    replaceIfPresent(screenBrightnessApply, later.screenBrightnessApply);
    replaceIfPresent(autoDim, later.autoDim);

    if (later.run) {
        if (!run)
            run = later.run;
        else
            run->insert(later.run->begin(), later.run->end());
    }
}

template struct Coding<GLayerState>;
template struct Coding<GScreenState>;
template struct Coding<GMultiScreenState>;

} // namespace tandrel
