#pragma once
// One layer's state record, for a slide's base layer or a composition's overlay. All fields are
// optional: complete, it is the layer's state; partial, a change. Defaults are never stored; an
// absent field reads as the layer's default.
#include "model/foundation/Inheritable.h"
#include "model/records/GammaCurve.h"
#include "model/records/IdentifierMap.h"
#include "model/records/LayerEnumerations.h"
#include "model/records/LayerPlane.h"
#include "model/records/LayerRect.h"
#include "model/records/MendedRecord.h"
#include "model/records/ModelEnumerations.h"
#include "model/records/OrientationOptions.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tandrel {

struct SlideData_v1;

struct LayerState {
    std::optional<std::string> name;
    // Per player identifier: whether the layer shows there; a player without an entry does not.
    std::optional<IdentifierMap<bool>> visibleOn;
    std::optional<LayerLayout> layout;
    std::optional<LayerRect> rectBox;
    std::optional<LayerPlane> skewBox;
    std::optional<LayerKind> kind;
    // Kept as stored: checked where it is used as a file name.
    std::optional<std::string> media;
    std::optional<Inheritable<FillMode>> fillMode;
    std::optional<OrientationOptions> orient;
    std::optional<LayerBlending> blend;
    std::optional<double> alpha;
    std::optional<LayerTransparency> transparent;
    std::optional<BlurType> blurType;
    std::optional<BlurBorder> blurBorder;
    std::optional<double> blurRadius;
    std::optional<double> temp;
    std::optional<double> tint;
    std::optional<double> saturation;
    std::optional<double> brightness;
    std::optional<double> contrast;
    std::optional<double> vibrance;
    std::optional<GammaCurve> gamma;
    std::optional<std::int64_t> videoDelay;
    std::optional<LayerPlaybackDirection> play;
    // A one-off position for the layer's media: never merged into an existing record.
    std::optional<double> seek;
    std::optional<float> rate;
    std::optional<float> volume;
    std::optional<LayerEnding> end;
    std::optional<LayerHiding> hide;
    std::optional<double> inTimeTrim;
    std::optional<double> outTimeTrim;
    std::optional<bool> keepStreamAlive;
    std::optional<bool> proximityBlackout;

    static LayerState empty() { return {}; }

    // Merges a later change in place: present fields replace (boxes and curves as a whole),
    // visibility entries are merged player by player, `seek` is never taken over.
    void coalesce(const LayerState& later);
    // Nothing to normalise.
    void clean() {}

    // The layer the layer list adds for a legacy slide: its name, kind (blank when unknown),
    // media, trims and stream flags, filling the space, looping or else going to the next slide.
    static LayerState fromSlideDataV1(const SlideData_v1& slide);

    // Numbers read from files or peers are finite.
    void mend();

    template <class Self, class V> static void describe(Self& self, V& v) {
        v("name", self.name);
        v("visibleOn", self.visibleOn);
        v("layout", self.layout);
        v("rectBox", self.rectBox);
        v("skewBox", self.skewBox);
        v("kind", self.kind);
        v("media", self.media);
        v("fillMode", self.fillMode);
        v("orient", self.orient);
        v("blend", self.blend);
        v("alpha", self.alpha);
        v("transparent", self.transparent);
        v("blurType", self.blurType);
        v("blurBorder", self.blurBorder);
        v("blurRadius", self.blurRadius);
        v("temp", self.temp);
        v("tint", self.tint);
        v("saturation", self.saturation);
        v("brightness", self.brightness);
        v("contrast", self.contrast);
        v("vibrance", self.vibrance);
        v("gamma", self.gamma);
        v("videoDelay", self.videoDelay);
        v("play", self.play);
        v("seek", self.seek);
        v("rate", self.rate);
        v("volume", self.volume);
        v("end", self.end);
        v("hide", self.hide);
        v("inTimeTrim", self.inTimeTrim);
        v("outTimeTrim", self.outTimeTrim);
        v("keepStreamAlive", self.keepStreamAlive);
        v("proximityBlackout", self.proximityBlackout);
    }

    // Field by field; a present NaN equals nothing.
    friend bool operator==(const LayerState&, const LayerState&) = default;
};

// Coded once, in LayerState.cpp.
extern template struct Coding<LayerState>;

} // namespace tandrel
