#pragma once
// The state a controller pushes to a player with a show: slides of one base layer each, no
// overlays, the media on the controller's media server, on the first slide of the playback track.
#include "model/records/GScreenState.h"

#include <string>
#include <utility>
#include <vector>

namespace tandrel::testing {

inline GScreenState pushedShow(const std::vector<std::pair<std::string, LayerState>>& slides) {
    CompositionState composition;
    composition.items.emplace();
    composition.slide.emplace();
    for (const auto& [identifier, layer] : slides) {
        composition.items->insert(ItemID{identifier, std::nullopt});
        SlideState slide;
        slide.name = identifier;
        slide.bases = OrderedSet<std::string>{"L1"};
        slide.base = IdentifierMap<LayerState>{{"L1", layer}};
        (*composition.slide)[identifier] = std::move(slide);
    }
    composition.overlays.emplace();
    composition.overlay.emplace();
    composition.mediaBase = "http:///media/";
    GScreenState state;
    state.compstate = std::move(composition);
    state.slideNumber = 1;
    state.trackID = "";
    return state;
}

} // namespace tandrel::testing
