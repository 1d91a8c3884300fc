#pragma once
// What the slide list does, free of widgets: it binds the rows to the composition the window's
// compositor plays, keeps the row selection and the compositor's selected items in step both ways,
// validates and runs the list's commands (adding slides, cues and cue marks, deleting items) and
// imports media files as slides. Edits name their undo step on the document's undo manager before
// calling the model, which registers the undo itself. Main thread only.
#include "model/foundation/ScopedObserver.h"
#include "ui/lists/CommandState.h"
#include "ui/lists/CompositionListController.h"
#include "ui/lists/SlideListModel.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandrel {

class CueMark;
class Item;
class Scene;
class Slide;
class SlideListCompositor;
struct SlideData_v1;

enum class SlideListCommand {
    addBlank,
    addCapture,
    addMediaFile,
    addVideoStream,
    addCue,
    addExistingCue,
    deleteItems,
};

using SlideImportResult = ListImportResult<Slide>;

using SlideListItems = std::vector<std::shared_ptr<Item>>;

class SlideListController final : public CompositionListController {
public:
    static constexpr const char* addSlideActionName = "Add Slide";
    static constexpr const char* addCueActionName = "Add Cue";
    static constexpr const char* moveSlideActionName = "Move Slide";

    explicit SlideListController(SlideListModel& model);
    ~SlideListController() override;

    // --- Binding ---
    // A new compositor; none: no rows, and nothing to add to.
    void setCompositor(std::shared_ptr<SlideListCompositor> compositor);
    const std::shared_ptr<SlideListCompositor>& compositor() const { return compositor_; }
    // The composition the commands edit is the one the preview plays, so an edit always shows.
    // The scene it belongs to; none for a stand-alone composition.
    std::shared_ptr<Scene> scene() const;

    // --- Selection ---
    // The view's selection becomes the compositor's; ignored while a reload runs. True when sent.
    bool selectionDidChange(const SlideListItems& selected);

    // --- Commands ---
    // `actedOn`: the clicked or selected rows' items; `cueIdentifier`: the cue an "add existing cue"
    // entry stands for.
    CommandState validate(SlideListCommand command, const SlideListItems& actedOn,
                          const std::string& cueIdentifier = {}) const;
    // After the selected row's slide; the top for no selection or a cue mark.
    std::size_t insertionIndex(const std::shared_ptr<Item>& selectedRowItem) const;
    // Where a new cue mark goes: above the selected slide, below the selected cue mark, else the top.
    std::size_t cueMarkIndex(const std::shared_ptr<Item>& selectedRowItem) const;
    // Inserts a slide from the record under a new identifier in one step "Add Slide" and selects it.
    std::shared_ptr<Slide> insertSlide(const SlideData_v1& record, std::size_t index);
    // "Cue n": n from the cue count + 1, the first that no cue is named.
    std::string nextCueName() const;
    // A new cue at the end of the scene's cues and its mark, in one step "Add Cue". None without a
    // scene.
    std::shared_ptr<CueMark> addCue(const std::shared_ptr<Item>& selectedRowItem);
    // The mark of an existing cue, in one step "Add Cue", selected. None when the cue is unknown or
    // already marked here.
    std::shared_ptr<CueMark> addCueMark(const std::string& cueIdentifier,
                                        const std::shared_ptr<Item>& selectedRowItem);
    // Removes the items row by row, the undo step named after the topmost one. When the slide that
    // plays goes, the screens and the preview go to the first slide from the topmost removed place
    // on (else the last slide); otherwise they stay on the slide they show.
    void deleteItems(const SlideListItems& actedOn);
    // One slide per file at consecutive places, named after the file, in one scene change; the files
    // are copied into the media store first, and the first one that fails stops everything.
    // An import that had stills to decode answers pending; its outcome goes to importDidEnd. One
    // that lands later lands below the item that was above the index (LandingPlace), and selects
    // its slides (moving the screens there) only when the operator did nothing meanwhile
    // (LandingWatch).
    SlideImportResult importFiles(const std::vector<std::filesystem::path>& files, std::size_t index);
    // The source chosen in the media explorer, as one slide at the index in one step "Add Slide"; a
    // local file is copied into the media store first, and lands as importFiles' slides do.
    SlideImportResult insertChosenSource(const SlideData_v1& record, std::size_t index);

    // Told the outcome of an import that answered pending, when it ends.
    std::function<void(const SlideImportResult&)> importDidEnd;

    static SlideData_v1 blankRecord();
    static SlideData_v1 captureRecord();
    static SlideData_v1 mediaRecord(const std::string& name, const std::string& mediaName);

private:
    void reloadRows() override;
    bool rowsInStep() const override;
    std::vector<std::shared_ptr<Layer>> rowLayers() const override;
    void layerRowDidChange(const Layer& layer) override;
    std::shared_ptr<LayerListCompositor> followedCompositor() const override;
    void selectItems(SlideListItems items);
    // Inserts as insertSlide does; selects it only when `select`.
    std::shared_ptr<Slide> landSlide(const SlideData_v1& record, std::size_t index, bool select);

    SlideListModel& model_;
    std::shared_ptr<SlideListCompositor> compositor_;
    ScopedObserver currentItemObserver_;
    ScopedObserver slideListObserver_;
    ScopedObserver cueListObserver_;
};

} // namespace tandrel
