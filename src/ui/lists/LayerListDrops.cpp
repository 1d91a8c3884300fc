/*
 * Carries out drops on the layer list against the controller's composition and current slide.
 * Records are located by identifier with placeOf, and proposed drop positions become
 * section-and-index places through target and landing. Each drop runs under one named undo step
 * inside editRowByRow, removing and inserting model rows as each layer changes. Moves keep
 * identifiers and advance a running index so the records keep their drag order. Adds give each
 * layer a new identifier; foreign records first wait for their media copies, then land inserts
 * them at the landing index worked out at that time.
 */
#include "ui/lists/LayerListDrops.h"

#include "media/MediaContainer.h"
#include "model/Composition.h"
#include "model/Layer.h"
#include "model/Slide.h"
#include "model/foundation/Identifiers.h"
#include "model/foundation/UndoManager.h"
#include "ui/lists/LayerPasteboardData.h"
#include "ui/lists/MediaFileImport.h"
#include "ui/lists/PasteboardRecords.h"

#include <QMimeData>

#include <algorithm>

namespace tandrel {

namespace {

// Why a dropped layer record cannot be taken in; none when it can.
std::optional<std::string> refusalOf(const LayerPasteboardData& record) {
    // Only image and video file layers are checked; any media name that is not a single file name
    // refuses the record.
    const bool fileKind =
        record.data.kind == LayerKind::imageFile || record.data.kind == LayerKind::videoFile;
    if (fileKind && record.data.media && !MediaName{*record.data.media}.isSafeFileName())
        return "a dropped layer names media that is not one file name: " + *record.data.media;
    return std::nullopt;
}

} // namespace

LayerListDrops::LayerListDrops(LayerListController& controller, LayerListModel& model)
    : controller_(controller), model_(model) {}

// A drag from outside is read with the outside origin and every other drag as this program's;
// refusalOf screens each record.
std::vector<LayerPasteboardData> LayerListDrops::records(const QMimeData& data, DragSource source) {
    return readPasteboardRecords<LayerPasteboardData>(
        data, layerPasteboardType(),
        source == DragSource::outside ? PasteboardOrigin::outside : PasteboardOrigin::thisProgram, refusalOf);
}

// Overlays are searched first, so an identifier found there is never looked up among base layers;
// base layers are searched only while a slide is current.
std::optional<LayerPlace> LayerListDrops::placeOf(const std::string& identifier) const {
    const auto& overlays = controller_.composition()->overlayLayers();
    if (auto found = overlays.find(identifier); found != overlays.end())
        return LayerPlace{LayerSection::overlay, std::size_t(found - overlays.begin())};
    if (auto slide = controller_.currentSlide()) {
        const auto& bases = slide->baseLayers();
        if (auto found = bases.find(identifier); found != bases.end())
            return LayerPlace{LayerSection::base, std::size_t(found - bases.begin())};
    }
    return std::nullopt;
}

// A drop on the top level picks a section start by row; an unknown section or layer falls to the
// end of the base layers. On a layer row, row -1 lands at the layer's own index and any child row
// lands after it: on overlay index 2, row -1 gives 2 and row 0 gives 3.
LayerPlace LayerListDrops::target(const QModelIndex& parent, int row) const {
    auto countOf = [this](LayerSection section) { return model_.layers(section).size(); };
    const std::size_t bases = countOf(LayerSection::base);
    if (!parent.isValid())
        return row == 0 ? LayerPlace{LayerSection::overlay, 0} : LayerPlace{LayerSection::base, 0};
    auto section = model_.section(parent);
    if (!section)
        return {LayerSection::base, bases};
    if (model_.isSectionRow(parent))
        return {*section, std::min(std::size_t(std::max(row, 0)), countOf(*section))};
    auto layer = model_.layer(parent);
    auto place = layer ? placeOf(layer->identifier()) : std::nullopt;
    if (!place)
        return {LayerSection::base, bases};
    return {place->section, place->index + (row < 0 ? 0 : 1)};
}

std::optional<LayerPlace> LayerListDrops::landing(const QModelIndex& parent, int row) const {
    const LayerPlace place = target(parent, row);
    if (place.section == LayerSection::base && !controller_.currentSlide())
        return std::nullopt;
    return place;
}

DropPlace LayerListDrops::plannedPlace(const LayerPlace& place) const {
    // The section number is the parent path and the index is the row.
    return DropPlace{{int(place.section)}, int(place.index)};
}

// Records not found in this list add no row.
std::vector<RowPath> LayerListDrops::rowsHere(const Records& records) const {
    std::vector<RowPath> rows;
    for (const auto& record : records)
        if (auto here = placeOf(record.id))
            rows.push_back({int(here->section), int(here->index)});
    return rows;
}

ListDropResult LayerListDrops::importFiles(const std::vector<std::filesystem::path>& files,
                                           const LayerPlace& place) {
    return importedDrop(controller_.importFiles(files, place));
}

ListDropResult LayerListDrops::move(const Records& records, const LayerPlace& place) {
    ListDropResult result;
    auto undo = controller_.namedUndoStep(LayerListController::moveLayerActionName);
    auto composition = controller_.composition();
    auto slide = controller_.currentSlide();
    // Where the next record goes; after each move it becomes one past the index just used, so the
    // records land in drag order.
    std::size_t running = place.index;
    controller_.editRowByRow([&] {
        for (const auto& record : records) {
            auto from = placeOf(record.id);
            if (!from)
                continue;
            const LayerSection source = from->section;
            const LayerSection target = place.section;
            // Taking a layer out above the target in the same section shifts the target up by one.
            // Moving overlay 1 to place 4 lands it at 3, and running becomes 4.
            std::size_t index = running - (source == target && from->index < running ? 1 : 0);
            if (source == LayerSection::overlay && target == LayerSection::overlay) {
                // The moved layer still counts in the section's size, so the last valid index is
                // size minus one.
                index = std::min(index, composition->overlayLayers().size() - 1);
                composition->moveOverlayLayer(from->index, index, undo.get());
            } else if (source == LayerSection::base && target == LayerSection::base) {
                index = std::min(index, slide->baseLayers().size() - 1);
                slide->moveBaseLayer(from->index, index, undo.get());
            } else if (source == LayerSection::base) {
                // The state is read before the removal, while the slide still holds the layer.
                const LayerState state = slide->baseLayer(record.id)->state();
                slide->removeBaseLayer(from->index, undo.get());
                // Inserting into the other section may go one past its last layer, so the clamp is
                // to the size.
                index = std::min(index, composition->overlayLayers().size());
                composition->insertOverlayLayer(record.id, state, index, undo.get());
            } else {
                const LayerState state = composition->overlayLayers().at(record.id)->state();
                composition->removeOverlayLayer(from->index, undo.get());
                index = std::min(index, slide->baseLayers().size());
                slide->insertBaseLayer(record.id, state, index, undo.get());
            }
            // The rows repeat the model's remove-then-insert so they stay in step with it.
            model_.removeLayerRow(source, from->index);
            model_.insertLayerRow(target, index);
            running = index + 1;
            result.changed = true;
        }
    });
    return result;
}

ListDropResult LayerListDrops::add(const Records& records, const LayerPlace& place, bool foreign) {
    // The main thread copies no media for a drop: the records whose files are copied land once
    // every copy ended, in one step.
    std::vector<MediaImports::Sought> files;
    // Maps each record to its entry in files; three records where only the second has media give
    // one file and fileOf {none, 0, none}.
    std::vector<std::optional<std::size_t>> fileOf; // by record
    for (const auto& record : records) {
        // Only foreign records bring media to copy.
        auto sought = foreign ? layerMediaSought(record.data, record.mediaURL) : std::nullopt;
        fileOf.push_back(sought ? std::optional(files.size()) : std::nullopt);
        if (sought)
            files.push_back(std::move(*sought));
    }
    return landOnceCopied<Layer>(
        controller_, controller_.importDidEnd, std::move(files),
        [this, records, section = place.section, landing = controller_.landingPlace(place), foreign,
         fileOf](const CompositionListController::CopiedMedia& copied) {
            std::vector<std::optional<std::string>> media;
            for (const auto& file : fileOf)
                media.push_back(file ? copied[*file] : std::nullopt);
            // Below the layer they were dropped under, wherever edits since have put it.
            return land(records, {section, controller_.landingIndex(section, landing)}, foreign, media);
        });
}

LandedDrop<Layer> LayerListDrops::land(const Records& records, const LayerPlace& place, bool foreign,
                                       const std::vector<std::optional<std::string>>& media) {
    LandedDrop<Layer> landed;
    auto undo = controller_.namedUndoStep(LayerListController::addLayerActionName);
    auto composition = controller_.composition();
    auto slide = controller_.currentSlide();
    auto container = controller_.mediaContainer();
    std::vector<std::string> failed;
    // Advances only past records that were actually inserted.
    std::size_t running = place.index;
    controller_.editRowByRow([&] {
        for (std::size_t index = 0; index < records.size(); ++index) {
            const auto& record = records[index];
            LayerState state = record.data;
            // A layer naming media this document cannot hold is not added at all.
            if (foreign && (!container || !adoptLayerMedia(state, media[index]))) {
                // A failed record is reported by its layer name, else by its record identifier.
                failed.push_back(state.name.value_or(record.id));
                continue;
            }
            // New identifiers: a copy never takes the place of the layer it was made from, nor of a
            // namesake from another document.
            const std::string identifier = randomIdentifier(newItemIdentifierLength);
            std::shared_ptr<Layer> layer;
            if (place.section == LayerSection::overlay) {
                // Clamped so an insert never goes past the section's end.
                running = std::min(running, composition->overlayLayers().size());
                // A refused insert skips the record without a row or a move of running.
                if (!composition->insertOverlayLayer(identifier, state, running, undo.get()))
                    continue;
                layer = composition->overlayLayers().at(identifier);
            } else {
                running = std::min(running, slide->baseLayers().size());
                layer = slide->insertBaseLayer(identifier, state, running, undo.get());
                if (!layer)
                    continue;
            }
            model_.insertLayerRow(place.section, running);
            landed.added.push_back(std::move(layer));
            ++running;
            landed.result.changed = true;
        }
    });
    // Layers already added stay added; the failures are reported beside them as the result's
    // error.
    if (!failed.empty())
        landed.result.error = mediaCopyFailure(failed, "layer");
    return landed;
}

} // namespace tandrel
