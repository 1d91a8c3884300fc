#pragma once
// The boxes the preview lets the canvas edit, and the layer selection seen as those boxes. Selecting
// the canvas selects the slide's current base layer (the canvas stands for it), and reading the
// selection back gives the base source, which comes before the canvas.
#include "ui/canvas/CanvasGeometry.h"

#include <memory>
#include <vector>

namespace tandrel {

class Compositor;
class Layer;
class PlaybackManager;

// Visible overlays in overlay order, then the base source, then the manager when it is a
// compositor (the canvas).
EditingItems previewEditingItems(const std::shared_ptr<PlaybackManager>& manager);
// For each selected layer, in order, the first item standing for that very layer.
EditingItems selectedEditingItems(const Compositor& compositor, const EditingItems& items);
// The layers the items stand for, in order; items without one are skipped.
std::vector<std::shared_ptr<Layer>> layersOfItems(const EditingItems& items);

} // namespace tandrel
