#pragma once
// Drops on the slide list. Slides and cue marks dragged within the list move ("Move Slide"); with
// the copy modifier, or from another document, they are added in the order they were dragged:
// slides under new identifiers with
// their media files brought into this document, cue marks for this scene's cue of the same
// identifier (made with the carried name when the scene has none). Movie, video and image files
// from the desktop become new slides. A drop on a row lands after it, one on the empty area at the
// end; each runs as one scene change and one undo step, updating the rows one by one. Slides whose
// media files are copied in land once the copies ended, below the row they were dropped after
// wherever it is by then (LandingPlace), their outcome told through the controller's importDidEnd.
// Main thread only.
#include "ui/lists/CompositionListDrops.h"
#include "ui/lists/SlideListController.h"
#include "ui/lists/SlidePasteboardData.h"

#include <QModelIndex>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class QMimeData;

namespace tandrel {

// The slide and cue records a drag carries (none from another program).
struct SlideListRecords {
    enum class Kind { slide, cue };
    std::vector<SlidePasteboardData> slides;
    std::vector<CueData> cues;
    // The records' kinds in the order they were dragged: slides and cues are taken in turn.
    std::vector<Kind> order;
    bool empty() const { return order.empty(); }
    std::size_t size() const { return order.size(); }
    static SlideListRecords read(const QMimeData& data, DragSource source);
};

class SlideListDrops final : public CompositionListDrops<std::size_t, SlideListRecords> {
public:
    SlideListDrops(SlideListController& controller, SlideListModel& model);

    // The item index a drop proposed on `parent` at child `row` (-1: on the row itself) lands at;
    // none when the row is no item of the list.
    std::optional<std::size_t> target(const QModelIndex& parent, int row) const;

private:
    // A drop needs a composition to land in.
    std::optional<std::size_t> landing(const QModelIndex& parent, int row) const override;
    SlideListRecords read(const QMimeData& data, DragSource source) const override {
        return SlideListRecords::read(data, source);
    }
    DropPlace plannedPlace(const std::size_t& index) const override { return DropPlace{{}, int(index)}; }
    std::vector<RowPath> rowsHere(const SlideListRecords& records) const override;
    ListDropResult importFiles(const std::vector<std::filesystem::path>& files,
                               const std::size_t& index) override;
    ListDropResult move(const SlideListRecords& records, const std::size_t& index) override;
    ListDropResult add(const SlideListRecords& records, const std::size_t& index, bool foreign) override;
    // The names of the copies of the slides' media, by slide and base layer (none: no copy).
    using SlideMedia = std::vector<std::vector<std::optional<std::string>>>;
    // Adds the records at the index in one step, the slides' layers naming `media`.
    LandedDrop<Slide> land(const SlideListRecords& records, std::size_t index, bool foreign,
                           const SlideMedia& media);
    // The positions of the dragged items that are items of the composition, in list order.
    std::vector<std::size_t> positionsHere(const SlideListRecords& records) const;

    SlideListController& controller_;
    SlideListModel& model_;
};

} // namespace tandrel
