#pragma once

// The content one group of screens plays: an ordered list of items (slides and cue marks) and an
// ordered list of overlay layers drawn above every slide. A state object over CompositionState: its
// record is the truth, and the objects it holds follow it. Whenever it takes a change (a record
// applied from outside, an edit of its lists, or a change climbing from one of its children) it
// brings its objects in step, reusing every object whose identifier stays listed, and announces
// what changed.
//
// Compositions are shared objects: their children and undo actions hold them weakly. Each group of
// a scene owns one for its whole life; views and playback engines without a group make stand-alone
// ones, which belong to no scene. Main thread only, except that the media store's clean-up
// notifications may arrive from any thread (they are handled on the main queue).

#include "model/EnclosingScene.h"
#include "model/MediaResolver.h"
#include "model/foundation/ScopedObserver.h"
#include "model/foundation/StateObject.h"
#include "model/foundation/UndoManager.h"
#include "model/records/CompositionState.h"

#include <tsl/ordered_map.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tandrel {

class CueMark;
class Item;
class Layer;
class Slide;

class Composition final : public StateObject<CompositionState>,
                          public std::enable_shared_from_this<Composition> {
    struct Private {};

public:
    // Each posted with the composition as object.
    // At the end of every change it handles, after its objects are in step.
    static constexpr std::string_view dataDidChangeNotification = "compositionDataDidChange";
    // The item list was rebuilt, or edited through the operations below.
    static constexpr std::string_view slideListDidChangeNotification = "compositionSlideListDidChange";
    // The overlay list was rebuilt, or edited through the operations below.
    static constexpr std::string_view layerListDidChangeNotification = "compositionLayerListDidChange";
    // Right after each of the three above; also after a slide's base-layer list edits.
    static constexpr std::string_view contentDidChangeNotification = "compositionContentDidChange";

    using Items = tsl::ordered_map<std::string, std::shared_ptr<Item>>;
    using OverlayLayers = tsl::ordered_map<std::string, std::shared_ptr<Layer>>;
    // Runs on the composition, if it still exists, with the undo manager performing the action.
    using UndoAction = std::function<void(Composition&, UndoManager&)>;

    // `mediaContainer`: where the layers find their media (none: no layer has media). `scene`: the
    // scene of the owning group, none for a stand-alone composition; `groupIdentifier` names that
    // group, through which undo actions find the composition again. `initial` is taken in as a read
    // state. In the controller edition a composition without slides gets a first, empty one, unless
    // `initial` carries an item order (which would replace it).
    static std::shared_ptr<Composition> make(std::shared_ptr<MediaResolver> mediaContainer,
                                             std::weak_ptr<EnclosingScene> scene = {},
                                             std::optional<CompositionState> initial = std::nullopt,
                                             std::optional<std::string> groupIdentifier = std::nullopt);
    Composition(Private, std::shared_ptr<MediaResolver> mediaContainer, std::weak_ptr<EnclosingScene> scene,
                std::optional<std::string> groupIdentifier);
    ~Composition() override;

    const std::shared_ptr<MediaResolver>& mediaContainer() const { return mediaContainer_; }
    std::shared_ptr<EnclosingScene> enclosingScene() const { return scene_.lock(); }
    // The undo manager of the enclosing scene's document; none without one.
    std::shared_ptr<UndoManager> documentUndoManager() const;

    // --- Lookups ---
    const OverlayLayers& overlayLayers() const { return overlayLayers_; }
    const Items& items() const { return items_; }
    // The slides among the items, in item order.
    const std::vector<std::shared_ptr<Slide>>& slides() const;
    std::shared_ptr<Slide> slide(const std::string& identifier) const;
    // None for an absent identifier and for one that names a slide.
    std::shared_ptr<CueMark> cueMark(const std::optional<std::string>& identifier) const;
    // The base layer of that slide, or the overlay layer when no slide is named.
    std::shared_ptr<Layer> layer(const std::optional<std::string>& slideIdentifier,
                                 const std::string& layerIdentifier) const;
    // Every layer: the overlay layers, then each slide's base layers.
    void forEachLayer(const std::function<void(Layer&)>& action) const;
    // The position among the slides, by identity.
    std::optional<std::size_t> indexOfSlide(const Slide& slide) const;
    // The position among the items of the entry with the item's identifier.
    std::optional<std::size_t> indexOfItem(const Item& item) const;
    // The media names that the video-file and image-file layers use.
    std::set<std::string> mediaFileNames() const;

    // --- List edits ---
    // Each completes its change, registers its inverse with `undoManager` when one is given (the
    // inverse registers the redo in turn), and posts the list's notification, then
    // "compositionContentDidChange". Positions come from the lists: an insertion at 0 to the count,
    // a removal or move source at an entry, a move target from 0 to the count less one; anything
    // else is a programming error. Inserting an identifier that is already listed is refused:
    // nothing changes and nothing is registered.

    // The new slide; none when refused.
    std::shared_ptr<Slide> insertSlide(const std::string& identifier, const SlideState& state,
                                       std::size_t position, UndoManager* undoManager);
    // The new cue mark of the cue with that identifier; none when refused.
    std::shared_ptr<CueMark> insertCueMark(const std::string& identifier, const CueMarkState& state,
                                           std::size_t position, UndoManager* undoManager);
    // When no composition lists a removed cue mark any more, its cue leaves the scene too (except
    // during undo and redo). In the controller edition, a user removing the last slide (an undo
    // manager given, not undoing or redoing) gets an empty slide in its place.
    void removeItem(std::size_t position, UndoManager* undoManager);
    // The target counts positions in the list without the moved entry.
    void moveItem(std::size_t from, std::size_t to, UndoManager* undoManager);
    // False when refused.
    bool insertOverlayLayer(const std::string& identifier, const LayerState& state, std::size_t position,
                            UndoManager* undoManager);
    void removeOverlayLayer(std::size_t position, UndoManager* undoManager);
    void moveOverlayLayer(std::size_t from, std::size_t to, UndoManager* undoManager);

    // Brings the cue marks in step with the scene's cues: a mark whose cue is gone is removed (with
    // `undoManager`), every other mark takes its cue's name. Nothing is registered for marks that
    // keep their names. Posts the item-list notifications even when nothing changed.
    void reconcileCueMarks(UndoManager* undoManager);

    // --- Pending-change steps ---
    // To batch several edits into one change: each step touches only the pending record (from its
    // pending order, else the current one); the caller then commits once (commitNewState),
    // registers its undo and posts the notifications.
    bool insertSlideBody(const std::string& identifier, const SlideState& state, std::size_t position);
    bool insertCueMarkBody(const std::string& identifier, const CueMarkState& state, std::size_t position);
    // Registers the re-insertion of the removed item with its whole record when given an undo
    // manager. Returns the removed element.
    ItemID removeItemBody(std::size_t position, UndoManager* undoManager);
    void moveItemBody(std::size_t from, std::size_t to);
    bool insertOverlayLayerBody(const std::string& identifier, const LayerState& state, std::size_t position);
    // Registers the re-insertion of the removed layer with its record when given an undo manager.
    // Returns the removed identifier.
    std::string removeOverlayLayerBody(std::size_t position, UndoManager* undoManager);
    void moveOverlayLayerBody(std::size_t from, std::size_t to);

    // The inverses that callers of the steps register themselves.
    void registerRemoveItemUndo(std::size_t position, UndoManager& undoManager);
    void registerMoveItemUndo(std::size_t from, std::size_t to, UndoManager& undoManager);
    void registerRemoveOverlayLayerUndo(std::size_t position, UndoManager& undoManager);
    void registerMoveOverlayLayerUndo(std::size_t from, std::size_t to, UndoManager& undoManager);

    // --- Undo for the children ---
    // Registers `action` with the composition as target. It runs on the owning group's composition
    // at that time (none once the group is gone), or for a composition without group on this one
    // while it exists.
    void registerUndo(UndoManager& undoManager, UndoAction action);
    // The same with the document's undo manager; nothing without one.
    void registerDocumentUndo(UndoAction action);

protected:
    void handleNewState() override;

private:
    void start(std::optional<CompositionState> initial);
    void observeStagingArea();
    void addFirstSlideInController();

    void updateOverlayLayers();
    void updateItems();
    // The child listed under `identifier`, taking in the record pending for it; or a new one that
    // `make` builds from its merged record and a writer into `records` of the pending change.
    template <class Child, class Record, class Make>
    std::shared_ptr<Child> reuseOrMake(std::shared_ptr<Child> existing,
                                       std::optional<IdentifierMap<Record>> CompositionState::*records,
                                       const std::string& identifier, Make make);
    std::shared_ptr<Slide> makeSlide(const std::string& identifier);
    std::shared_ptr<CueMark> makeCueMark(const std::string& identifier);
    std::shared_ptr<Layer> makeOverlayLayer(const std::string& identifier);

    // The orders edits start from: the pending one, else the current one, else the empty one.
    const OrderedSet<ItemID>& currentItems() const;
    const OrderedSet<std::string>& currentOverlays() const;
    // Whether `key` names a slide or cue mark in the item order edits start from.
    bool listsItem(const std::string& key) const;
    void postListChange(std::string_view listNotification);
    // The rest of an item insertion once its step has run; false when the step refused it.
    bool completeItemInsertion(bool inserted, std::size_t position, UndoManager* undoManager);

    std::shared_ptr<MediaResolver> mediaContainer_;
    const std::weak_ptr<EnclosingScene> scene_;
    const std::optional<std::string> groupIdentifier_;
    const std::thread::id modelThread_ = std::this_thread::get_id();
    ScopedObserver willCleanStagingAreaObserver_;
    ScopedObserver didCleanStagingAreaObserver_;
    OverlayLayers overlayLayers_;
    Items items_;
    mutable std::optional<std::vector<std::shared_ptr<Slide>>> cachedSlides_;
};

} // namespace tandrel
