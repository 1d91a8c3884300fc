/*
 * Carries out the slide list's drop rules. It reads the slide and cue records a drag or the
 * clipboard holds and maps a proposed row to an item index. It then either moves the composition's
 * own items or adds copies of the records. Adding first gathers the media files that each foreign
 * slide's base layers seek and hands them to landOnceCopied, whose callback lands every record in
 * one undo step. The model's rows are updated one at a time inside the controller's row-by-row
 * edit.
 */
#include "ui/lists/SlideListDrops.h"

#include "model/Composition.h"
#include "model/Cue.h"
#include "model/Item.h"
#include "model/Scene.h"
#include "model/Slide.h"
#include "model/foundation/Identifiers.h"
#include "model/foundation/UndoManager.h"
#include "model/records/CueMarkState.h"
#include "ui/lists/LandingPlace.h"
#include "ui/lists/LayerPasteboardData.h"
#include "ui/lists/MediaFileImport.h"
#include "ui/lists/PasteboardRecords.h"

#include <QMimeData>

#include <algorithm>

namespace tandrel {

namespace {

// Where the files of the slide's base layers' media are sought, by base layer: none for a layer that
// brings no file.
std::vector<std::optional<MediaImports::Sought>> slideMediaSought(const SlidePasteboardData& record) {
    // One entry per base layer, in base-layer order, so the indexes line up with adoptSlideMedia's
    // `media` and with the fileOf table in add; a slide without base layers yields an empty list.
    std::vector<std::optional<MediaImports::Sought>> sought;
    if (!record.data.base)
        return sought;
    const auto folders = record.mediaFolders();
    for (auto layer = record.data.base->begin(); layer != record.data.base->end(); ++layer)
        sought.push_back(layerMediaSoughtInFolders(layer.value(), folders));
    return sought;
}

// Has every base layer name the media it takes (`media`, by base layer; none or missing: none);
// false when one names media the store does not hold.
bool adoptSlideMedia(SlidePasteboardData& record, const std::vector<std::optional<std::string>>& media,
                     const MediaContainer* container) {
    if (!record.data.base)
        return true;
    // Counts base layers in step with `media`, including the layers skipped below, so entry i
    // belongs to the i-th base layer.
    std::size_t index = 0;
    for (auto layer = record.data.base->begin(); layer != record.data.base->end(); ++layer, ++index) {
        // A file layer that names nothing has nothing to bring.
        if (!layer.value().media)
            continue;
        const auto copied = index < media.size() ? media[index] : std::nullopt;
        // The first failure stops the loop and the caller leaves the whole slide out; without a
        // media container, no layer that names media can be adopted.
        if (!container || !adoptLayerMedia(layer.value(), copied))
            return false;
    }
    return true;
}

} // namespace

SlideListRecords SlideListRecords::read(const QMimeData& data, DragSource source) {
    // Drags from outside are read with the outside origin, and any other source is read as coming
    // from this program.
    const PasteboardOrigin origin =
        source == DragSource::outside ? PasteboardOrigin::outside : PasteboardOrigin::thisProgram;
    SlideListRecords records;
    for (const auto& [type, blob] :
         pasteboardRows(data, {slidePasteboardType(), cuePasteboardType()}, origin)) {
        // A record that fails to decode is skipped and gets no entry in `order`, so `order` counts
        // exactly the kept slides and cues, and land can index both lists from it.
        if (type == slidePasteboardType()) {
            if (auto slide = decodePasteboardRecord<SlidePasteboardData>(blob)) {
                records.slides.push_back(std::move(*slide));
                records.order.push_back(SlideListRecords::Kind::slide);
            }
        } else if (auto cue = decodePasteboardRecord<CueData>(blob)) {
            records.cues.push_back(std::move(*cue));
            records.order.push_back(SlideListRecords::Kind::cue);
        }
    }
    return records;
}

SlideListDrops::SlideListDrops(SlideListController& controller, SlideListModel& model)
    : controller_(controller), model_(model) {}

std::optional<std::size_t> SlideListDrops::target(const QModelIndex& parent, int row) const {
    auto composition = controller_.composition();
    const std::size_t count = composition ? composition->items().size() : 0;
    // A drop onto a row (a valid parent) lands right after that row's item, so the item at 2 gives
    // 3; it gives none when the item is no longer in the composition.
    if (parent.isValid()) {
        auto item = model_.item(parent);
        auto position = item && composition ? composition->indexOfItem(*item) : std::nullopt;
        if (!position)
            return std::nullopt;
        return *position + 1;
    }
    // Between rows, a negative row means the empty area and so the end; a row past the end is
    // clamped, so row 9 with 5 items gives 5.
    return row < 0 ? count : std::min(std::size_t(row), count);
}

std::vector<std::size_t> SlideListDrops::positionsHere(const SlideListRecords& records) const {
    std::vector<std::size_t> positions;
    auto composition = controller_.composition();
    auto add = [&](const std::string& identifier) {
        auto found = composition->items().find(identifier);
        if (found != composition->items().end())
            positions.push_back(std::size_t(found - composition->items().begin()));
    };
    for (const auto& slide : records.slides)
        add(slide.id);
    for (const auto& cue : records.cues)
        add(cue.identifier);
    // Sorting gives list order whatever order the records were dragged in, and move relies on
    // this.
    std::sort(positions.begin(), positions.end());
    return positions;
}

std::optional<std::size_t> SlideListDrops::landing(const QModelIndex& parent, int row) const {
    return controller_.composition() ? target(parent, row) : std::nullopt;
}

std::vector<RowPath> SlideListDrops::rowsHere(const SlideListRecords& records) const {
    std::vector<RowPath> rows;
    for (std::size_t position : positionsHere(records))
        rows.push_back({int(position)});
    return rows;
}

ListDropResult SlideListDrops::importFiles(const std::vector<std::filesystem::path>& files,
                                           const std::size_t& index) {
    return importedDrop(controller_.importFiles(files, index));
}

ListDropResult SlideListDrops::move(const SlideListRecords& records, const std::size_t& index) {
    ListDropResult result;
    auto undo = controller_.namedUndoStep(SlideListController::moveSlideActionName);
    auto composition = controller_.composition();
    // The dragged items in list order: the order they were dragged in.
    std::vector<std::shared_ptr<Item>> moved;
    // Items are captured as pointers before any move, since each move shifts the positions of the
    // rest.
    for (std::size_t position : positionsHere(records))
        moved.push_back((composition->items().begin() + std::ptrdiff_t(position))->second);
    // running is where the next item should land; it advances past each placed item, so the
    // dragged items end up together in list order.
    std::size_t running = index;
    controller_.editRowByRow([&] {
        for (const auto& item : moved) {
            auto from = composition->indexOfItem(*item);
            if (!from)
                continue;
            // Taking an item out from above the target shifts the target up by one, and an end
            // index is clamped to the last position. With A B C D E and A, B dropped at 4, A goes
            // 0→3 (B C D A E), then B goes 0→3 (C D A B E).
            const std::size_t to =
                std::min(running - (*from < running ? 1 : 0), composition->items().size() - 1);
            composition->moveItem(*from, to, undo.get());
            // The model mirrors the move as a remove then an insert, and insertItemRow fills the
            // new row from the composition's new order.
            model_.removeItemRow(*from);
            model_.insertItemRow(to);
            running = to + 1;
            result.changed = true;
        }
    });
    return result;
}

ListDropResult SlideListDrops::add(const SlideListRecords& records, const std::size_t& index, bool foreign) {
    // The main thread copies no media for a drop: the slides whose files are copied land once every
    // copy ended, in one step.
    std::vector<MediaImports::Sought> files;
    // fileOf gets one entry per slide even when nothing is sought, so land can index media by
    // slide for every drop.
    std::vector<std::vector<std::optional<std::size_t>>> fileOf; // by slide, by base layer
    for (const SlidePasteboardData& slide : records.slides) {
        fileOf.emplace_back();
        // Drops within this document keep their layers' media as they are; only foreign slides
        // seek files.
        if (!foreign)
            continue;
        for (auto& sought : slideMediaSought(slide)) {
            fileOf.back().push_back(sought ? std::optional(files.size()) : std::nullopt);
            if (sought)
                files.push_back(std::move(*sought));
        }
    }
    return landOnceCopied<Slide>(
        controller_, controller_.importDidEnd, std::move(files),
        [this, records, landing = LandingPlace::at(controller_.composition()->items(), index), foreign,
         fileOf](const CompositionListController::CopiedMedia& copied) {
            SlideMedia media;
            for (const auto& slide : fileOf) {
                media.emplace_back();
                for (const auto& file : slide)
                    media.back().push_back(file ? copied[*file] : std::nullopt);
            }
            // Below the item they were dropped under, wherever edits since have put it.
            return land(records, landing.indexIn(controller_.composition()->items()), foreign, media);
        });
}

LandedDrop<Slide> SlideListDrops::land(const SlideListRecords& records, std::size_t index, bool foreign,
                                       const SlideMedia& media) {
    LandedDrop<Slide> landed;
    auto undo = controller_.namedUndoStep(SlideListController::addSlideActionName);
    auto composition = controller_.composition();
    auto scene = controller_.scene();
    auto container = controller_.mediaContainer();
    std::vector<std::string> failed;
    std::size_t running = index;
    // Adds a model row at running only for a successful insert, so a failed or skipped record
    // leaves no gap before the records after it.
    auto inserted = [&](bool done) {
        if (!done)
            return;
        model_.insertItemRow(running);
        ++running;
        landed.result.changed = true;
    };
    // The record is taken by value because adopting media rewrites its layers.
    auto addSlide = [&](SlidePasteboardData record, const std::vector<std::optional<std::string>>& copies) {
        // A slide naming media this document cannot hold is not added at all.
        if (foreign && !adoptSlideMedia(record, copies, container.get())) {
            failed.push_back(record.data.name.value_or(record.id));
            return;
        }
        running = std::min(running, composition->items().size());
        // A new identifier: a copy never takes the place of its original, nor of a namesake.
        auto slide = composition->insertSlide(randomIdentifier(newItemIdentifierLength), record.data, running,
                                              undo.get());
        if (slide)
            landed.added.push_back(slide);
        inserted(slide != nullptr);
    };
    auto addCueMark = [&](const CueData& cue) {
        // A composition marks a cue once; a scene without the cue gets it with the carried name.
        if (!scene || composition->cueMark(cue.identifier))
            return;
        // A carried cue the scene lacks goes at the end of the scene's cues; if that insert fails,
        // no mark is added.
        if (!scene->cue(cue.identifier) &&
            !scene->insertCue(cue.identifier, cue.name, scene->cues().size(), true, undo.get()))
            return;
        running = std::min(running, composition->items().size());
        inserted(composition->insertCueMark(cue.identifier, CueMarkState{.name = cue.name}, running,
                                            undo.get()) != nullptr);
    };
    controller_.editRowByRow([&] {
        // Separate counters walk the slides and the cues while `order` keeps the dragged
        // interleaving: the order slide, cue, slide takes slides[0], cues[0], slides[1].
        std::size_t slide = 0, cue = 0;
        for (SlideListRecords::Kind kind : records.order) {
            if (kind == SlideListRecords::Kind::slide) {
                addSlide(records.slides[slide], media[slide]);
                ++slide;
            } else {
                addCueMark(records.cues[cue++]);
            }
        }
    });
    // Slides whose media failed are left out while the others stay landed, and the error names the
    // ones left out.
    if (!failed.empty())
        landed.result.error = mediaCopyFailure(failed, "slide");
    return landed;
}

} // namespace tandrel
