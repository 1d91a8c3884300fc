/*
 * The controller both lists share: it holds the composition and reaches the document's undo
 * manager and media store through it. It also reloads the rows on notifications unless reloads are
 * suspended, and runs imports whose completions arrive later. Each import takes a lateImport check
 * when it starts, and two also take a LandingWatch. When the completion comes, the check decides
 * among three cases: the rows land; `ended` gets importLeftText because the list moved on; or
 * nothing runs because the controller is gone. Resuming reloads schedules one delayed check that
 * reloads only when rowsInStep is false.
 */
#include "ui/lists/CompositionListController.h"

#include "media/MediaImports.h"
#include "model/Composition.h"
#include "model/Layer.h"
#include "model/Scene.h"
#include "model/foundation/MainQueue.h"
#include "model/foundation/UndoManager.h"
#include "ui/lists/LandingWatch.h"
#include "ui/lists/MediaFileImport.h"

#include <string>

namespace tandrel {

// The observer hears load-error notifications from every layer (null sender) and acts only on
// those whose object is among the current row layers.
CompositionListController::CompositionListController() {
    // A failure found later (a decode, a download) reaches its row without a reload.
    loadErrorObserver_ = ScopedObserver(std::string(Layer::loadErrorDidChangeNotification), nullptr,
                                        [this](const Notification& notification) {
                                            // rowLayers is asked when the notification arrives, so
                                            // a layer that has left the rows since gets no
                                            // callback.
                                            for (const auto& layer : rowLayers())
                                                if (ObjectIdentity(layer) == notification.object)
                                                    layerRowDidChange(*layer);
                                        });
}

CompositionListController::~CompositionListController() = default;

std::shared_ptr<UndoManager> CompositionListController::undoManager() const {
    // Null with no composition as well as for a stand-alone one, so callers check it.
    return composition_ ? composition_->documentUndoManager() : nullptr;
}

std::shared_ptr<UndoManager> CompositionListController::namedUndoStep(const char* actionName) const {
    auto undo = undoManager();
    // Without an undo manager the name is dropped and null comes back.
    if (undo)
        undo->setActionName(actionName);
    return undo;
}

std::shared_ptr<MediaContainer> CompositionListController::mediaContainer() const {
    return mediaContainerOf(composition_.get());
}

void CompositionListController::reload() {
    if (suspendedReloads_)
        return;
    // The flag spans both reloadRows and selectCompositorRows, so takesSelection refuses the
    // view's selection echo while the reload reselects rows.
    isReloading_ = true;
    reloadRows();
    if (selectCompositorRows)
        selectCompositorRows();
    isReloading_ = false;
    for (const auto& layer : rowLayers())
        layer->mediaURL();
}

void CompositionListController::setSuspendedReloads(bool suspended) {
    // Only a true-to-false change schedules the check; setting false twice or setting true
    // schedules nothing.
    const bool resumed = suspendedReloads_ && !suspended;
    suspendedReloads_ = suspended;
    if (resumed)
        pendingCheck_ = mainQueue().scheduleTimer(reloadDelay, [this] {
            if (!rowsInStep())
                reload();
        });
}

void CompositionListController::editRowByRow(const std::function<void()>& edit) {
    // Restoring the earlier state keeps nesting correct: an inner call inside an outer suspension
    // leaves reloads suspended and schedules no check.
    const bool wasSuspended = suspendedReloads_;
    setSuspendedReloads(true);
    // With no composition the edit never runs, but the suspend and resume still happen, and may
    // schedule a check.
    if (composition_)
        performSceneChange(*composition_, edit);
    setSuspendedReloads(wasSuspended);
}

ScopedObserver CompositionListController::reloadOn(std::string_view name, ObjectIdentity object) {
    return ScopedObserver(std::string(name), object, [this](const Notification&) { reload(); });
}

ScopedObserver CompositionListController::selectOn(std::string_view name, ObjectIdentity sender) {
    return ScopedObserver(std::string(name), sender, [this](const Notification&) {
        if (selectCompositorRows)
            selectCompositorRows();
    });
}

std::function<bool(const CompositionListController::ImportEnd&)>
CompositionListController::lateImport() const {
    // The weak lifetime expires with the controller, `aimed` weakly holds the part shown at the
    // call, and `aimedAtOne` records whether there was a composition then.
    return [this, lifetime = std::weak_ptr<const bool>(lifetime_),
            aimed = std::weak_ptr<const void>(shownPart()),
            aimedAtOne = composition_ != nullptr](const ImportEnd& ended) {
        // Both checks come before any use of `this`; with no composition at the call, the import
        // ends silently.
        if (lifetime.expired() || !aimedAtOne)
            return false;
        // If the part aimed at has been freed, `aimed.lock()` is null and cannot equal the
        // non-null `shown`, so the import counts as left.
        if (const auto shown = shownPart(); composition_ && shown && shown == aimed.lock())
            return true;
        // `ended` is told here, so the caller must return without adding anything.
        ended(importLeftText());
        return false;
    };
}

std::shared_ptr<LandingWatch> CompositionListController::watchFromNow() const {
    // The scene is taken only when the enclosing scene really is a Scene, else null.
    return std::make_shared<LandingWatch>(
        undoManager(),
        composition_ ? std::dynamic_pointer_cast<Scene>(composition_->enclosingScene()) : nullptr,
        followedCompositor());
}

const std::string& CompositionListController::importLeftText() {
    static const std::string text =
        "The media was not added: its list shows another composition or slide now. Drop it again where "
        "it belongs.";
    return text;
}

void CompositionListController::importEachFile(const std::vector<std::filesystem::path>& files,
                                               AddImported add, ImportEnd ended) {
    // `ended` runs before the return with no error, and nothing is added.
    if (files.empty() || !composition_)
        return ended(std::nullopt);
    importMediaFiles(files, mediaContainer(),
                     [this, late = lateImport(), watch = watchFromNow(), add = std::move(add),
                      ended = std::move(ended)](MediaFileImport imported) {
                         if (!late(ended))
                             return;
                         // `quiet` is judged when the import completes, against the compositor
                         // followed at that moment.
                         const bool quiet = watch->quiet(followedCompositor());
                         LandingWatch::land([&] {
                             // On an error no row is added, and `ended` still gets the reason;
                             // otherwise all rows go into one scene change with offsets 0 to n-1.
                             if (!imported.error)
                                 performSceneChange(*composition_, [&] {
                                     for (std::size_t offset = 0; offset < imported.files.size(); ++offset)
                                         add(imported.files[offset], offset, quiet);
                                 });
                             ended(std::move(imported.error));
                         });
                     });
}

bool CompositionListController::copyDroppedMedia(std::vector<MediaImports::Sought> sought,
                                                 std::function<void(const CopiedMedia&)> land,
                                                 ImportEnd left) {
    const auto container = mediaContainer();
    if (sought.empty() || !container)
        return false;
    // The names are copied before `sought` is moved, so outcome index i still finds the name of
    // file i.
    std::vector<std::optional<MediaName>> names;
    for (const auto& each : sought)
        names.push_back(each.name);
    container->extension<MediaImports>().importSoughtFiles(
        std::move(sought), [late = lateImport(), land = std::move(land), left = std::move(left),
                            names = std::move(names)](std::vector<MediaImports::SoughtOutcome> outcomes) {
            if (!late(left))
                return;
            CopiedMedia copied;
            for (std::size_t index = 0; index < outcomes.size(); ++index) {
                const auto& imported = outcomes[index].imported;
                // For example, an outcome holding MediaName "a" gives "a"; one with no import but
                // `held` and a sought name "b" gives "b"; anything else gives none. `copied` has
                // one entry per outcome.
                const auto* name = imported ? std::get_if<MediaName>(&*imported) : nullptr;
                if (name)
                    copied.push_back(name->rawValue);
                else if (outcomes[index].held && names[index])
                    copied.push_back(names[index]->rawValue);
                else
                    copied.push_back(std::nullopt);
            }
            LandingWatch::land([&] { land(copied); });
        });
    return true;
}

void CompositionListController::importChosenSource(const SlideData_v1& record,
                                                   std::function<void(const SlideData_v1&, bool quiet)> add,
                                                   ImportEnd ended) {
    importChosenMedia(record, mediaContainer(),
                      [this, late = lateImport(), watch = watchFromNow(), add = std::move(add),
                       ended = std::move(ended)](ChosenMediaImport chosen) {
                          if (!late(ended))
                              return;
                          const bool quiet = watch->quiet(followedCompositor());
                          LandingWatch::land([&] {
                              // Without a record, `add` is skipped but `ended` still runs with the
                              // error.
                              if (chosen.record)
                                  add(*chosen.record, quiet);
                              ended(std::move(chosen.error));
                          });
                      });
}

} // namespace tandrel
