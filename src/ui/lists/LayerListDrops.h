#pragma once
// Drops on the layer list. Layers dragged within the list move (between the sections too); layers
// copied with the copy modifier, and layers from another document, are added under new
// identifiers, bringing their media files into this document; movie, video and image files from
// the desktop become new layers. Every drop lands at a section and an index (a drop on a layer row
// lands before it, one on the empty area below the rows at the end of the base layers), runs as one
// scene change and one undo step ("Move Layer" or "Add Layer"), and updates the rows one by one.
// Layers whose media files are copied in land once the copies ended, below the layer that was
// above their place wherever it is by then (LandingPlace), their outcome told through the
// controller's importDidEnd. Main thread only.
#include "ui/lists/CompositionListDrops.h"
#include "ui/lists/LayerListController.h"
#include "ui/lists/LayerPasteboardData.h"

#include <QModelIndex>

#include <optional>
#include <string>
#include <vector>

class QMimeData;

namespace tandrel {

class LayerListDrops final : public CompositionListDrops<LayerPlace, std::vector<LayerPasteboardData>> {
public:
    LayerListDrops(LayerListController& controller, LayerListModel& model);

    // Where a drop proposed on `parent` at child `row` (-1: on the parent row itself) lands.
    LayerPlace target(const QModelIndex& parent, int row) const;

    // The layer records a drag carries (none from another program; a record whose media name is not
    // one path component is skipped).
    static std::vector<LayerPasteboardData> records(const QMimeData& data, DragSource source);

private:
    using Records = std::vector<LayerPasteboardData>;
    // A drop in the base section needs a slide there.
    std::optional<LayerPlace> landing(const QModelIndex& parent, int row) const override;
    Records read(const QMimeData& data, DragSource source) const override { return records(data, source); }
    DropPlace plannedPlace(const LayerPlace& place) const override;
    std::vector<RowPath> rowsHere(const Records& records) const override;
    ListDropResult importFiles(const std::vector<std::filesystem::path>& files,
                               const LayerPlace& place) override;
    ListDropResult move(const Records& records, const LayerPlace& place) override;
    ListDropResult add(const Records& records, const LayerPlace& place, bool foreign) override;
    // Adds the records at the place in one step, each naming `media` (by record: the name of its
    // media's copy, none when it has none).
    LandedDrop<Layer> land(const Records& records, const LayerPlace& place, bool foreign,
                           const std::vector<std::optional<std::string>>& media);
    // Where a layer of this list is: its section and index; none when it is in neither.
    std::optional<LayerPlace> placeOf(const std::string& identifier) const;

    LayerListController& controller_;
    LayerListModel& model_;
};

} // namespace tandrel
