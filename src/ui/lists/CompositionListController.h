#pragma once
// What the layer and slide lists' controllers share, both showing rows of one composition: the
// composition their commands edit with the document's undo manager and media store behind it, the
// reloads of the rows and their policy, the selection kept from echoing back while a reload
// reselects rows, and the load failures that reach a row without a reload. Each list says how its
// rows are made and which layers they show. Main thread only.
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
class Layer;
class MediaContainer;
class UndoManager;
struct ImportedMediaFile;
struct SlideData_v1;

// The outcome of importing files as rows: what was added (nothing when the import failed), and the
// reason of the failure.
template <class Row> struct ListImportResult {
    std::vector<std::shared_ptr<Row>> added;
    std::optional<std::string> error;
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
    // Copies the files into the media store, then has `add` make each one's row in one scene
    // change, given its offset from the first. The first file that cannot be copied stops
    // everything, so that no row names a file the document lacks: its reason is returned and
    // nothing is added. Nothing happens without files or composition.
    std::optional<std::string>
    importEachFile(const std::vector<std::filesystem::path>& files,
                   const std::function<void(const ImportedMediaFile& file, std::size_t offset)>& add);
    // Has `add` make the row of the source chosen in the media explorer, a local file copied into
    // the store first; the reason when it could not be copied (nothing added then).
    std::optional<std::string> importChosenSource(const SlideData_v1& record,
                                                  const std::function<void(const SlideData_v1&)>& add);

private:
    // Takes the rows afresh from the model.
    virtual void reloadRows() = 0;
    // Whether the rows still show what a reload would.
    virtual bool rowsInStep() const = 0;
    // The layers whose media the rows show.
    virtual std::vector<std::shared_ptr<Layer>> rowLayers() const = 0;
    // A layer of `rowLayers()` changed what its row draws (its load failure).
    virtual void layerRowDidChange(const Layer& layer) = 0;

    std::shared_ptr<Composition> composition_;
    bool suspendedReloads_ = false;
    bool isReloading_ = false;
    TimerHandle pendingCheck_;
    ScopedObserver loadErrorObserver_;
};

} // namespace tandrel
