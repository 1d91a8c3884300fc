#pragma once
// Drops on the slide list. Slides and cue marks dragged within the list move ("Move Slide"); with
// the copy modifier, or from another document, they are added in the order they were dragged:
// slides under new identifiers with
// their media files brought into this document, cue marks for this scene's cue of the same
// identifier (made with the carried name when the scene has none). Movie, video and image files
// from the desktop become new slides. A drop on a row lands after it, one on the empty area at the
// end; each runs as one scene change and one undo step, updating the rows one by one. Main thread
// only.
#include "ui/lists/DropPlanner.h"
#include "ui/lists/SlideListController.h"
#include "ui/lists/SlidePasteboardData.h"

#include <QModelIndex>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class QMimeData;

namespace tandrel {

struct SlideDropResult {
    bool changed = false;
    // Why some dropped slides or files were not added.
    std::optional<std::string> error;
};

// The slide and cue records a drag carries (none from another program).
struct SlideListRecords {
    enum class Kind { slide, cue };
    std::vector<SlidePasteboardData> slides;
    std::vector<CueData> cues;
    // The records' kinds in the order they were dragged: slides and cues are taken in turn.
    std::vector<Kind> order;
    bool empty() const { return slides.empty() && cues.empty(); }
    static SlideListRecords read(const QMimeData& data, DragSource source);
};

class SlideListDrops {
public:
    SlideListDrops(SlideListController& controller, SlideListModel& model);

    // The item index a drop proposed on `parent` at child `row` (-1: on the row itself) lands at;
    // none when the row is no item of the list.
    std::optional<std::size_t> target(const QModelIndex& parent, int row) const;
    // None refuses the drop.
    DropOperation operation(const QMimeData& data, const QModelIndex& parent, int row, DragSource source,
                            Qt::KeyboardModifiers modifiers) const;
    SlideDropResult drop(const QMimeData& data, const QModelIndex& parent, int row, DragSource source,
                         Qt::KeyboardModifiers modifiers);

private:
    DropPlan plan(const SlideListRecords& records, std::size_t index, DragSource source,
                  Qt::KeyboardModifiers modifiers) const;
    // The positions of the dragged items that are items of the composition, in list order.
    std::vector<std::size_t> positionsHere(const SlideListRecords& records) const;
    SlideDropResult moveItems(const SlideListRecords& records, std::size_t index);
    SlideDropResult addItems(const SlideListRecords& records, std::size_t index, bool foreign);

    SlideListController& controller_;
    SlideListModel& model_;
};

} // namespace tandrel
