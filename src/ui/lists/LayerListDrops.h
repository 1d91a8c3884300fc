#pragma once
// Drops on the layer list. Layers dragged within the list move (between the sections too); layers
// copied with the copy modifier, and layers from another document, are added under new
// identifiers, bringing their media files into this document; movie, video and image files from
// the desktop become new layers. Every drop lands at a section and an index (a drop on a layer row
// lands before it, one on the empty area below the rows at the end of the base layers), runs as one
// scene change and one undo step ("Move Layer" or "Add Layer"), and updates the rows one by one.
// Main thread only.
#include "ui/lists/DropPlanner.h"
#include "ui/lists/LayerListController.h"

#include <QModelIndex>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QMimeData;

namespace tandrel {

struct LayerPasteboardData;

struct LayerDropResult {
    bool changed = false;
    // Why some dropped layers or files were not added.
    std::optional<std::string> error;
};

class LayerListDrops {
public:
    LayerListDrops(LayerListController& controller, LayerListModel& model);

    // Where a drop proposed on `parent` at child `row` (-1: on the parent row itself) lands.
    LayerPlace target(const QModelIndex& parent, int row) const;
    // None refuses the drop.
    DropOperation operation(const QMimeData& data, const QModelIndex& parent, int row, DragSource source,
                            Qt::KeyboardModifiers modifiers) const;
    LayerDropResult drop(const QMimeData& data, const QModelIndex& parent, int row, DragSource source,
                         Qt::KeyboardModifiers modifiers);

    // The layer records a drag carries (none from another program; a record whose media name is not
    // one path component is skipped).
    static std::vector<LayerPasteboardData> records(const QMimeData& data, DragSource source);
    // The local movie, video and image files a drag carries.
    static std::vector<std::filesystem::path> mediaFiles(const QMimeData& data);

private:
    DropPlan plan(const std::vector<LayerPasteboardData>& records, const LayerPlace& place, DragSource source,
                  Qt::KeyboardModifiers modifiers) const;
    LayerDropResult moveLayers(const std::vector<LayerPasteboardData>& records, LayerPlace place);
    LayerDropResult addLayers(const std::vector<LayerPasteboardData>& records, LayerPlace place,
                              bool foreign);
    // Where a layer of this list is: its section and index; none when it is in neither.
    std::optional<LayerPlace> placeOf(const std::string& identifier) const;

    LayerListController& controller_;
    LayerListModel& model_;
};

} // namespace tandrel
