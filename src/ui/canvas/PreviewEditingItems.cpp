/*
 * Builds the boxes the canvas may edit from the playback manager's composition frame source, and
 * converts between those boxes and the compositor's selected layers in both directions.
 */
#include "ui/canvas/PreviewEditingItems.h"

#include "engine/playback/Compositor.h"
#include "engine/playback/FrameSourcePlayer.h"
#include "engine/playback/FrameSourceSlideQueue.h"

#include <algorithm>

namespace tandrel {

EditingItems previewEditingItems(const std::shared_ptr<PlaybackManager>& manager) {
    EditingItems items;
    // A null manager, or one without a composition tree, gives an empty list.
    const auto tree = manager ? manager->compositionFrameSource() : nullptr;
    if (!tree)
        return items;
    for (const auto& overlay : tree->overlays())
        if (overlay->isVisible())
            items.push_back(overlay);
    if (const auto& base = tree->base())
        items.push_back(base);
    // Only a manager that is a Compositor stands for the canvas itself, and it goes last.
    if (std::dynamic_pointer_cast<Compositor>(manager))
        items.push_back(manager);
    return items;
}

EditingItems selectedEditingItems(const Compositor& compositor, const EditingItems& items) {
    EditingItems selected;
    for (const auto& layer : compositor.selectedLayers()) {
        // One linear search per selected layer; a selected layer with no matching box is dropped,
        // so the result can be shorter than the selection.
        auto item = std::find_if(items.begin(), items.end(),
                                 [&layer](const auto& item) { return item->editedLayer() == layer; });
        if (item != items.end())
            selected.push_back(*item);
    }
    return selected;
}

std::vector<std::shared_ptr<Layer>> layersOfItems(const EditingItems& items) {
    std::vector<std::shared_ptr<Layer>> layers;
    for (const auto& item : items)
        if (auto layer = item->editedLayer())
            layers.push_back(std::move(layer));
    return layers;
}

} // namespace tandrel
