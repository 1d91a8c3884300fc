#include "model/records/LayerState.h"
#include "model/foundation/InheritableCoding.h"
#include "model/foundation/coding/Coding.h"

#include "model/records/RecordMerge.h"
#include "model/records/SlideData_v1.h"

namespace tandrel {

void LayerState::coalesce(const LayerState& later) {
    replaceIfPresent(name, later.name);
    tandrel::coalesce(visibleOn, later.visibleOn);
    replaceIfPresent(layout, later.layout);
    replaceIfPresent(rectBox, later.rectBox);
    replaceIfPresent(skewBox, later.skewBox);
    replaceIfPresent(kind, later.kind);
    replaceIfPresent(media, later.media);
    replaceIfPresent(fillMode, later.fillMode);
    replaceIfPresent(orient, later.orient);
    replaceIfPresent(blend, later.blend);
    replaceIfPresent(alpha, later.alpha);
    replaceIfPresent(transparent, later.transparent);
    replaceIfPresent(blurType, later.blurType);
    replaceIfPresent(blurBorder, later.blurBorder);
    replaceIfPresent(blurRadius, later.blurRadius);
    replaceIfPresent(temp, later.temp);
    replaceIfPresent(tint, later.tint);
    replaceIfPresent(saturation, later.saturation);
    replaceIfPresent(brightness, later.brightness);
    replaceIfPresent(contrast, later.contrast);
    replaceIfPresent(vibrance, later.vibrance);
    replaceIfPresent(gamma, later.gamma);
    replaceIfPresent(videoDelay, later.videoDelay);
    replaceIfPresent(play, later.play);
    // `seek` asks for one jump when the change is first applied; merged into a record it would
    // make the layer jump again whenever the record is re-applied.
    replaceIfPresent(rate, later.rate);
    replaceIfPresent(volume, later.volume);
    replaceIfPresent(end, later.end);
    replaceIfPresent(hide, later.hide);
    replaceIfPresent(inTimeTrim, later.inTimeTrim);
    replaceIfPresent(outTimeTrim, later.outTimeTrim);
    replaceIfPresent(keepStreamAlive, later.keepStreamAlive);
    replaceIfPresent(proximityBlackout, later.proximityBlackout);
}

LayerState LayerState::fromSlideDataV1(const SlideData_v1& slide) {
    LayerState layer;
    layer.name = slide.name;
    layer.kind = slide.kind();
    layer.media = slide.mediaIdentifier;
    layer.end = slide.loop ? LayerEnding::loop : LayerEnding::goNextSlide;
    layer.layout = LayerLayout::fillSpace;
    layer.proximityBlackout = slide.proximityBlackout;
    layer.inTimeTrim = slide.inTimeTrim;
    layer.outTimeTrim = slide.outTimeTrim;
    layer.keepStreamAlive = slide.keepStreamAlive;
    return layer;
}

void LayerState::mend() {
    const std::pair<const char*, std::optional<double>*> numbers[] = {
        {"alpha", &alpha},
        {"blurRadius", &blurRadius},
        {"temp", &temp},
        {"tint", &tint},
        {"saturation", &saturation},
        {"brightness", &brightness},
        {"contrast", &contrast},
        {"vibrance", &vibrance},
        {"seek", &seek},
        {"inTimeTrim", &inTimeTrim},
        {"outTimeTrim", &outTimeTrim},
    };
    for (const auto& [key, value] : numbers)
        mendFinite(key, *value);
    mendFinite("rate", rate);
    mendFinite("volume", volume);
}

template struct Coding<LayerState>;

} // namespace tandrel
