#pragma once
// The state a controller wants a screen in, or one a player has taken on. All fields are optional:
// a state is a partial change, and states merge field by field as they follow one another.
#include "model/records/CompositionFileData.h"
#include "model/records/CompositionState.h"
#include "model/records/DisplayMode.h"
#include "model/records/GammaCurve.h"
#include "model/records/IdentifierMap.h"
#include "model/records/LayerPlane.h"
#include "model/records/MendedRecord.h"
#include "model/records/ModelEnumerations.h"
#include "model/records/OrientationOptions.h"
#include "model/records/PlayerMargin.h"
#include "model/records/RefreshRate.h"
#include "model/records/ScreenLayoutEnumerations.h"
#include "model/records/SliceGrid.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace tandrel {

// The sequence realm of this process: drawn once, uniformly from 1 to 99998, on first use.
std::int64_t processSequenceRealm();

// How much earlier than a state a controller posts the datagram of its stamps sent ahead of it is
// stamped (milliseconds; gateway/PostHerald.h): a player takes the state as the later of the two, and
// the controller reads a report of the stamps as a send of the state on its way.
inline constexpr double heraldLead = 1;

// The playback position of one layer of a screen.
struct GLayerState {
    std::optional<double> seek;

    // A later layer state replaces this one as a whole.
    void coalesce(const GLayerState& later) { *this = later; }

    void mend() { mendNonFiniteNumbers(*this); }

    friend bool operator==(const GLayerState&, const GLayerState&) = default;

    template <class Self, class V> static void describe(Self& self, V& v) { v("seek", self.seek); }
};

struct GScreenState {
    std::optional<GammaCurve> gamma;
    std::optional<ContentMode> content;
    std::optional<CompositionState> compstate;
    std::optional<CompositionFileData> composition;
    std::optional<CanvasLayout> layout;
    std::optional<PlayerMargin> margins;
    std::optional<LayerPlane> skew;
    std::optional<FillMode> fillMode;
    std::optional<OrientationOptions> orient;
    std::optional<ScreenSlicing> slice;
    std::optional<SliceGrid> grid;
    std::optional<std::int64_t> gridPos;
    std::optional<double> temp;
    std::optional<double> tint;
    std::optional<double> saturation;
    std::optional<double> brightness;
    std::optional<double> contrast;
    std::optional<double> vibrance;
    std::optional<std::int64_t> videoDelay;
    std::optional<double> blurRadius;
    std::optional<BlurType_v1> blurType;
    std::optional<BlurBorder> blurBorder;
    std::optional<bool> mute;
    std::optional<RefreshRate> refreshRate;
    std::optional<DisplayMode> displayMode;
    std::optional<double> screenBrightness;
    std::optional<bool> screenBrightnessApply;
    std::optional<bool> autoDim;
    std::optional<bool> playing;
    std::optional<std::string> trackID;
    std::optional<std::int64_t> slideNumber; // from 1
    std::optional<std::string> screenID;
    std::optional<double> seek;
    std::optional<IdentifierMap<GLayerState>> layers;
    std::optional<double> seqclock; // sender's monotonic clock, milliseconds
    std::optional<std::int64_t> seqrealm;
    std::optional<std::set<std::string>> run; // one-shot commands

    // Every field unset but the realm, which is this process's. A default-constructed state
    // (what a decoder starts from) has no realm: a state read from outside carries the sender's.
    static GScreenState fresh();

    // Merges a later state into this one. Only a new composition or slide drops the position
    // (and a new composition the slide number); otherwise set later values win and run commands
    // accumulate.
    void coalesce(const GScreenState& later);

    // Reals from files and peers must be finite: a NaN or infinity fails the record.
    void mend() { mendNonFiniteNumbers(*this); }

    friend bool operator==(const GScreenState&, const GScreenState&) = default;

    template <class Self, class V> static void describe(Self& self, V& v) {
        v("gamma", self.gamma);
        v("content", self.content);
        v("compstate", self.compstate);
        v("composition", self.composition);
        v("layout", self.layout);
        v("margins", self.margins);
        v("skew", self.skew);
        v("fillMode", self.fillMode);
        v("orient", self.orient);
        v("slice", self.slice);
        v("grid", self.grid);
        v("gridPos", self.gridPos);
        v("temp", self.temp);
        v("tint", self.tint);
        v("saturation", self.saturation);
        v("brightness", self.brightness);
        v("contrast", self.contrast);
        v("vibrance", self.vibrance);
        v("videoDelay", self.videoDelay);
        v("blurRadius", self.blurRadius);
        v("blurType", self.blurType);
        v("blurBorder", self.blurBorder);
        v("mute", self.mute);
        v("refreshRate", self.refreshRate);
        v("displayMode", self.displayMode);
        v("screenBrightness", self.screenBrightness);
        v("screenBrightnessApply", self.screenBrightnessApply);
        v("autoDim", self.autoDim);
        v("playing", self.playing);
        v("trackID", self.trackID);
        v("slideNumber", self.slideNumber);
        v("screenID", self.screenID);
        v("seek", self.seek);
        v("layers", self.layers);
        v("seqclock", self.seqclock);
        v("seqrealm", self.seqrealm);
        v("run", self.run);
    }
};

// One element of a "set-state" message: a state meant for the listed screens of each node.
struct GMultiScreenState {
    std::map<std::string, std::set<std::string>> ids; // node guid to its screen keys
    GScreenState state;

    template <class Self, class V> static void describe(Self& self, V& v) {
        v("ids", self.ids);
        v("state", self.state);
    }
};

// Coded once, in GScreenState.cpp.
extern template struct Coding<GLayerState>;
extern template struct Coding<GScreenState>;
extern template struct Coding<GMultiScreenState>;

} // namespace tandrel
