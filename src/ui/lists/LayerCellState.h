#pragma once
// What one layer row shows, decided without widgets: its name, the symbol of its kind (shown when
// its media has no thumbnail), its toggle, the playing indicator of a video file that plays, and
// the frame of its thumbnail box, which tells whether the layer is active in the preview and
// selected.
#include "model/records/LayerEnumerations.h"

#include <optional>
#include <string>
#include <string_view>

namespace tandrel {

class Layer;
class LayerListController;

// The symbol shown for a layer kind; empty for kinds without one.
std::string_view layerKindSymbolName(LayerKind kind);

struct LayerCellState {
    enum class Frame { inactive, active, activeSelected };

    std::string name;
    std::string kindSymbol;
    // On, off, or none for mixed.
    std::optional<bool> toggle;
    bool toggleEnabled = false;
    // Empty: no indicator.
    std::string playingSymbol;
    Frame frame = Frame::inactive;
    double frameWidth() const { return frame == Frame::inactive ? 1.0 : 2.0; }

    friend bool operator==(const LayerCellState&, const LayerCellState&) = default;
};

LayerCellState layerCellState(const Layer& layer, const LayerListController& list);

} // namespace tandrel
