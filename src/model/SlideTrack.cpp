/*
 * Turns a composition into the flat track one player sees. Each slide becomes a legacy record
 * describing the base layer that `baseLayerForPlayer` picks for that player.
 */
#include "model/SlideTrack.h"

#include "model/Composition.h"
#include "model/Layer.h"
#include "model/Slide.h"

namespace tandrel {

namespace {

// A slide with no base layer becomes a blank record that has only its identifier, name and "fit"
// scaling. The media fields stay unset.
SlideData_v1 legacySlide(const Slide& slide, const Layer* layer) {
    SlideData_v1 record;
    record._kind = layer ? layer->kind() : LayerKind::blank;
    record.identifier = slide.identifier();
    record.name = slide.name();
    record.scalingMode = "fit";
    if (!layer)
        return record;
    const LayerState& state = layer->state();
    record.mediaIdentifier = state.media;
    record.loop = layer->loop();
    record.proximityBlackout = layer->proximityBlackout();
    record.inTimeTrim = state.inTimeTrim;
    record.outTimeTrim = state.outTimeTrim;
    record.keepStreamAlive = layer->keepStreamAlive();
    return record;
}

} // namespace

SlideTrackData makeSlideTrack(const Composition& composition, const std::string& playerIdentifier) {
    SlideTrackData track;
    if (auto scene = composition.enclosingScene())
        track.name = scene->documentDisplayName();
    for (const auto& slide : composition.slides())
        track.slides.push_back(legacySlide(*slide, slide->baseLayerForPlayer(playerIdentifier).get()));
    return track;
}

} // namespace tandrel
