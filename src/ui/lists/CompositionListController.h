#pragma once
// What the layer and slide lists' controllers share, both showing rows of one composition: the
// composition their commands edit with the document's undo manager and media store behind it, the
// reloads of the rows and their policy, the selection kept from echoing back while a reload
// reselects rows, and the load failures that reach a row without a reload. Each list says how its
// rows are made and which layers they show. Main thread only.
#include "media/MediaImports.h"
#include "model/foundation/ObjectIdentity.h"
#include "model/foundation/ScopedObserver.h"
#include "model/foundation/TimerHandle.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel {

class Composition;
class LandingWatch;
class Layer;
class LayerListCompositor;
class MediaContainer;
class UndoManager;
struct ImportedMediaFile;
struct SlideData_v1;

// The outcome of importing files as rows: what was added (nothing when the import failed), and the
// reason of the failure; or, while stills are decoded and files copied, that it is pending (its
// outcome is told when it ends).
template <class Row> struct ListImportResult {
    std::vector<std::shared_ptr<Row>> added;
    std::optional<std::string> error;
    bool pending = false;
};

// Gathers the rows an import adds into its outcome: answered at once when the import ended before
// the answer is asked for, else answered pending and told to `later` when it ends.
template <class Row> class ListImportAnswer {
public:
    explicit ListImportAnswer(std::function<void(const ListImportResult<Row>&)> later)
        : later_(std::move(later)) {}
    void add(std::shared_ptr<Row> row) {
        if (row)
            result_.added.push_back(std::move(row));
    }
    void end(std::optional<std::string> error) {
        result_.error = std::move(error);
        ended_ = true;
        if (answered_ && later_)
            later_(result_);
    }
    ListImportResult<Row> answer() {
        answered_ = true;
        return ended_ ? result_ : ListImportResult<Row>{.pending = true};
    }

private:
    std::function<void(const ListImportResult<Row>&)> later_;
    ListImportResult<Row> result_;
    bool ended_ = false;
    bool answered_ = false;
};

class CompositionListController {
public:
    // After a burst of row-by-row edits the rows are checked once, this long after the last one
    // ended, and reloaded only when they no longer match the model: by then the burst's
    // notifications have settled, and rows that still match keep the operator's scroll position,
    // current row and a drag in progress, which a reset would lose.
    static constexpr std::chrono::milliseconds reloadDelay{200};

    virtual ~CompositionListController();
    CompositionListController(const CompositionListController&) = delete;
    CompositionListController& operator=(const CompositionListController&) = delete;

    // The composition the commands edit.
    const std::shared_ptr<Composition>& composition() const { return composition_; }
    // The document's undo manager; none for a stand-alone composition.
    std::shared_ptr<UndoManager> undoManager() const;
    // The undo manager, with the step being built named `actionName`.
    std::shared_ptr<UndoManager> namedUndoStep(const char* actionName) const;
    // The media store new files are copied into; none when the composition has none.
    std::shared_ptr<MediaContainer> mediaContainer() const;
    // What the operator is told of an import whose list moved to another composition meanwhile.
    static const std::string& importLeftText();

    using ImportEnd = std::function<void(std::optional<std::string> error)>;
    // The media names the records a drop brings take, by file sought: its copy's, or its own where
    // no file was found or copied and the store holds that name already; none otherwise.
    using CopiedMedia = std::vector<std::optional<std::string>>;
    // Seeks and copies the media files that records dropped from another document bring into the
    // media store, off the main thread (the window looks at none of them), then has `land` add the
    // records with the names they take. A file fails alone, so that the records that do not need it
    // still land. Without files, or without a store, nothing runs and this answers false: the drop
    // lands at once with no copies. Else `land` runs later as an import's rows are made: once the
    // list shows another composition or slide, `left` is told instead; once the controller is gone,
    // nothing runs.
    bool copyDroppedMedia(std::vector<MediaImports::Sought> sought,
                          std::function<void(const CopiedMedia&)> land, ImportEnd left);
    // The answer of an import whose outcome, when it comes after the return, goes to `told`.
    template <class Row>
    static std::shared_ptr<ListImportAnswer<Row>>
    answerTo(const std::function<void(const ListImportResult<Row>&)>& told) {
        return std::make_shared<ListImportAnswer<Row>>([&told](const ListImportResult<Row>& result) {
            if (told)
                told(result);
        });
    }
    // Ends `answer` with the import's failure, if any.
    template <class Row> static ImportEnd endOf(std::shared_ptr<ListImportAnswer<Row>> answer) {
        return
            [answer = std::move(answer)](std::optional<std::string> error) { answer->end(std::move(error)); };
    }

    // Reloads the rows, unless reloads are suspended, and asks the layers they show for their
    // media, so that media already known to be missing shows at once.
    void reload();
    // Returning to false schedules the check of the rows `reloadDelay` later (a later return
    // replaces it).
    void setSuspendedReloads(bool suspended);
    // Runs an edit that updates the rows one by one, as one scene change with reloads suspended.
    void editRowByRow(const std::function<void()>& edit);
    bool isReloading() const { return isReloading_; }
    // Asked after every reload and whenever the compositor's selection changes: the view selects
    // exactly the rows of the compositor's selection.
    std::function<void()> selectCompositorRows;

protected:
    CompositionListController();

    void setComposition(std::shared_ptr<Composition> composition) { composition_ = std::move(composition); }
    // Whether the view's selection may go to the compositor: not while a reload reselects rows.
    bool takesSelection() const { return !isReloading_; }
    // Reloads whenever `name` is posted by `object` (empty: by anyone).
    ScopedObserver reloadOn(std::string_view name, ObjectIdentity object);
    // Has the view follow the compositor's selection whenever `name` is posted by `sender`.
    ScopedObserver selectOn(std::string_view name, ObjectIdentity sender);
    // What the operator does from now until an import lands (LandingWatch).
    std::shared_ptr<LandingWatch> watchFromNow() const;
    // Copies the files into the media store, then has `add` make each one's row in one scene
    // change, given its offset from the first and whether the operator did nothing since the call
    // (`quiet`: the rows take the selection and the screens), and `ended` runs with no error. The
    // first file that cannot be copied (or still that does not decode) stops everything, so that no
    // row names a file the document lacks: `ended` gets its reason and nothing is added. Stills
    // decode and files are copied off the main thread, so this usually ends after the return; once
    // the controller shows another composition, `ended` tells that nothing was added; once it is
    // gone, nothing more runs. Nothing happens without files or composition.
    using AddImported = std::function<void(const ImportedMediaFile& file, std::size_t offset, bool quiet)>;
    void importEachFile(const std::vector<std::filesystem::path>& files, AddImported add, ImportEnd ended);
    // Has `add` make the row of the source chosen in the media explorer, a local file copied into
    // the store first, then `ended` runs as for importEachFile.
    void importChosenSource(const SlideData_v1& record,
                            std::function<void(const SlideData_v1&, bool quiet)> add, ImportEnd ended);

private:
    // Takes the rows afresh from the model.
    virtual void reloadRows() = 0;
    // Whether the rows still show what a reload would.
    virtual bool rowsInStep() const = 0;
    // The layers whose media the rows show.
    virtual std::vector<std::shared_ptr<Layer>> rowLayers() const = 0;
    // A layer of `rowLayers()` changed what its row draws (its load failure).
    virtual void layerRowDidChange(const Layer& layer) = 0;
    // What the rows show, which an import's rows go into: the composition, unless a list shows
    // less of it.
    virtual std::shared_ptr<const void> shownPart() const { return composition_; }
    // The compositor whose selection and slide the list follows; none without.
    virtual std::shared_ptr<LayerListCompositor> followedCompositor() const { return nullptr; }

    // Whether an import that ended later adds its rows: while the controller lives and shows what
    // it was aimed at (shownPart). Once the list shows another composition or slide, `ended` is
    // told that nothing was added rather than the import end unseen (its rows would land where
    // the operator did not put them); once the controller is gone, nothing.
    std::function<bool(const ImportEnd&)> lateImport() const;

    std::shared_ptr<Composition> composition_;
    // Held only by the controller: work that outlives it finds it expired.
    std::shared_ptr<const bool> lifetime_ = std::make_shared<const bool>(true);
    bool suspendedReloads_ = false;
    bool isReloading_ = false;
    TimerHandle pendingCheck_;
    ScopedObserver loadErrorObserver_;
};

} // namespace tandrel
