/*
 * Builds a LayerCellState from a layer and the list controller. The name, kind symbol and toggle
 * are always filled. The playing symbol and a frame other than inactive are set only when the
 * controller reports the layer shown for the current preview.
 */
#include "ui/lists/LayerCellState.h"

#include "model/Layer.h"
#include "ui/lists/LayerListCompositor.h"
#include "ui/lists/LayerListController.h"

#include <algorithm>

namespace tandrel {

std::string_view layerKindSymbolName(LayerKind kind) {
    switch (kind) {
    case LayerKind::videoFile:
        return "film";
    case LayerKind::videoStream:
    case LayerKind::videoNDI:
        return "network";
    case LayerKind::videoCapture:
        return "camera.aperture";
    case LayerKind::imageFile:
        return "photo";
    case LayerKind::blank:
    // Blank and info layers get an empty symbol name.
    case LayerKind::info:
        return {};
    }
    return {};
}

namespace {

std::string_view playingSymbolName(const Layer& layer) {
    // Only video files get a playing symbol, one for each playback direction including paused.
    if (layer.kind() != LayerKind::videoFile)
        return {};
    switch (layer.play()) {
    case LayerPlaybackDirection::backward:
        return "arrowtriangle.backward.fill";
    case LayerPlaybackDirection::paused:
        return "pause.fill";
    case LayerPlaybackDirection::forward:
        return "play.fill";
    }
    return {};
}

} // namespace

LayerCellState layerCellState(const Layer& layer, const LayerListController& list) {
    LayerCellState state;
    // A layer without a name gets an empty one.
    state.name = layer.state().name.value_or(std::string());
    state.kindSymbol = std::string(layerKindSymbolName(layer.kind()));
    state.toggle = list.toggleState(layer);
    state.toggleEnabled = list.isToggleEnabled();
    const bool active = list.isShown(layer);
    if (active) {
        state.playingSymbol = std::string(playingSymbolName(layer));
        // Without a compositor, no layer counts as selected.
        const auto& selected =
            list.compositor() ? list.compositor()->selectedLayers() : std::vector<std::shared_ptr<Layer>>{};
        // Matched by address, so only this very layer object counts as selected.
        const bool isSelected = std::any_of(selected.begin(), selected.end(),
                                            [&](const auto& entry) { return entry.get() == &layer; });
        state.frame = isSelected ? LayerCellState::Frame::activeSelected : LayerCellState::Frame::active;
    }
    return state;
}

} // namespace tandrel
