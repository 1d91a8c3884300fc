#pragma once
// What drops on the layer and slide lists share. A drop lands at a place of the list (or is
// refused there); when the drag carries the list's own records, the drop planner says whether
// they move within the list or are added as copies (from another document: bringing their media
// along); else the movie, video and image files it carries are imported. Each list says where a
// drop lands, which records it reads, and how they move and are added. Main thread only.
#include "ui/lists/CompositionListController.h"
#include "ui/lists/DropPlanner.h"

#include <QModelIndex>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMimeData;

namespace tandrel {

struct ListDropResult {
    bool changed = false;
    // Why some dropped records or files were not added.
    std::optional<std::string> error;
    // Taken, with its rows or failure told through the controller's importDidEnd once the media it
    // copies are stored.
    bool pending = false;
};

// What adding dropped records did, and the rows it made.
template <class Row> struct LandedDrop {
    ListDropResult result;
    std::vector<std::shared_ptr<Row>> added;
};

// Has `land` add dropped records once the media files they bring are sought and copied into the
// store off the main thread (`copied`: by file sought, the name it takes; none when the store holds
// none), their rows and failure told to `told`; at once, with nothing copied, when they bring no file.
template <class Row>
ListDropResult
landOnceCopied(CompositionListController& controller,
               const std::function<void(const ListImportResult<Row>&)>& told,
               std::vector<MediaImports::Sought> sought,
               std::function<LandedDrop<Row>(const CompositionListController::CopiedMedia&)> land) {
    auto answer = CompositionListController::answerTo(told);
    const std::size_t files = sought.size();
    const bool later = controller.copyDroppedMedia(
        std::move(sought),
        [land, answer](const CompositionListController::CopiedMedia& copied) {
            const LandedDrop<Row> landed = land(copied);
            for (const auto& row : landed.added)
                answer->add(row);
            answer->end(landed.result.error);
        },
        CompositionListController::endOf(answer));
    if (!later)
        return land(CompositionListController::CopiedMedia(files)).result;
    answer->answer();
    return {.changed = true, .pending = true};
}

// What a drop of files imported as rows did: a pending import took it, and its rows or failure come
// when it ends.
template <class Row> ListDropResult importedDrop(ListImportResult<Row> imported) {
    return {.changed = !imported.added.empty() || imported.pending,
            .error = std::move(imported.error),
            .pending = imported.pending};
}

// The local movie, video and image files a drag carries, judged by their names: the window's thread
// reads nothing of them during a drag or at the drop (they may lie on a share that does not
// answer); the import worker looks at what is dropped, and tells of a file that is not there.
std::vector<std::filesystem::path> droppedMediaFiles(const QMimeData& data);

template <class Place, class Records> class CompositionListDrops {
public:
    virtual ~CompositionListDrops() = default;

    // None refuses the drop.
    DropOperation operation(const QMimeData& data, const QModelIndex& parent, int row, DragSource source,
                            Qt::KeyboardModifiers modifiers) const {
        const std::optional<Place> place = landing(parent, row);
        if (!place)
            return DropOperation::none;
        const Records records = read(data, source);
        if (!records.empty())
            return plan(records, *place, source, modifiers).operation;
        return droppedMediaFiles(data).empty() ? DropOperation::none : DropOperation::copy;
    }

    ListDropResult drop(const QMimeData& data, const QModelIndex& parent, int row, DragSource source,
                        Qt::KeyboardModifiers modifiers) {
        const std::optional<Place> place = landing(parent, row);
        if (!place)
            return {};
        const Records records = read(data, source);
        if (records.empty())
            return importFiles(droppedMediaFiles(data), *place);
        switch (plan(records, *place, source, modifiers).operation) {
        case DropOperation::none:
            return {};
        case DropOperation::move:
            return move(records, *place);
        case DropOperation::copy:
            return add(records, *place, source != DragSource::thisList);
        }
        return {};
    }

protected:
    CompositionListDrops() = default;

private:
    // Where a drop proposed on `parent` at child `row` (-1: on the parent row itself) lands; none
    // refuses it.
    virtual std::optional<Place> landing(const QModelIndex& parent, int row) const = 0;
    // The list's own records the drag carries (none from another program).
    virtual Records read(const QMimeData& data, DragSource source) const = 0;
    // The place as the drop planner sees it, and the dragged records' rows in this list.
    virtual DropPlace plannedPlace(const Place& place) const = 0;
    virtual std::vector<RowPath> rowsHere(const Records& records) const = 0;
    virtual ListDropResult importFiles(const std::vector<std::filesystem::path>& files,
                                       const Place& place) = 0;
    virtual ListDropResult move(const Records& records, const Place& place) = 0;
    virtual ListDropResult add(const Records& records, const Place& place, bool foreign) = 0;

    DropPlan plan(const Records& records, const Place& place, DragSource source,
                  Qt::KeyboardModifiers modifiers) const {
        DropPayload payload{.count = int(records.size())};
        if (source == DragSource::thisList)
            payload.rowsHere = rowsHere(records);
        // Both lists take a drop where it was proposed.
        const DropPlanner planner([](const DropPayload&, const DropPlace& proposed) { return proposed; });
        return planner.plan(plannedPlace(place), payload, modifiers, source);
    }
};

} // namespace tandrel
