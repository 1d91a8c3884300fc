/*
 * Keeps a composition's items (slides and cue marks) and its overlay layers as child objects made
 * from its state records, and edits both lists through pending changes. Each list edit runs a body
 * step that writes the new order and record into the pending state. It then commits, registers the
 * inverse for undo and posts the list notifications. `handleNewState` turns each new state into
 * child objects, reusing existing ones by identifier. Undo actions find their composition again
 * when they run and check their positions against the lists as they stand then. Staging-area
 * cleaning, which may be announced on another thread, is forwarded to the model thread.
 */
#include "model/Composition.h"

#include "model/CueMark.h"
#include "model/Edition.h"
#include "model/Layer.h"
#include "model/OrderEditing.h"
#include "model/Slide.h"
#include "model/foundation/Identifiers.h"
#include "model/foundation/MainQueue.h"

#include <algorithm>

namespace tandrel {

namespace {

bool usesMediaFile(const Layer& layer) {
    // A layer without a kind counts as blank, which never uses a file.
    const LayerKind kind = layer.state().kind.value_or(LayerKind::blank);
    return (kind == LayerKind::videoFile || kind == LayerKind::imageFile) && layer.state().media;
}

} // namespace

// Construction and `start` are separate steps because `start` uses `weak_from_this`, which only
// works once `make_shared` has made the owning pointer.
std::shared_ptr<Composition> Composition::make(std::shared_ptr<MediaResolver> mediaContainer,
                                               std::weak_ptr<EnclosingScene> scene,
                                               std::optional<CompositionState> initial,
                                               std::optional<std::string> groupIdentifier) {
    auto composition = std::make_shared<Composition>(Private{}, std::move(mediaContainer), std::move(scene),
                                                     std::move(groupIdentifier));
    composition->start(std::move(initial));
    return composition;
}

Composition::Composition(Private, std::shared_ptr<MediaResolver> mediaContainer,
                         std::weak_ptr<EnclosingScene> scene, std::optional<std::string> groupIdentifier)
    : mediaContainer_(std::move(mediaContainer)), scene_(std::move(scene)),
      groupIdentifier_(std::move(groupIdentifier)) {}

Composition::~Composition() = default;

void Composition::start(std::optional<CompositionState> initial) {
    // A record with an item order is the user's list as it stands, even without a slide: it would
    // replace the first slide, so none is made for it.
    const bool ordersItems = initial && initial->items;
    readState(std::move(initial));
    observeStagingArea();
    if (!ordersItems)
        addFirstSlideInController();
}

void Composition::observeStagingArea() {
    // The media library may clean the staging area on a worker thread; the composition is only
    // touched on its own thread, and is never locked (so never released) anywhere else.
    auto onModelThread = [weak = weak_from_this(),
                          thread = modelThread_](std::function<void(Composition&)> work) {
        // Already on the model thread, the work runs at once, still only if the composition is
        // alive.
        if (std::this_thread::get_id() == thread) {
            if (auto composition = weak.lock())
                work(*composition);
            return;
        }
        // From any other thread the work is posted with the weak pointer; a composition destroyed
        // before it runs is skipped.
        mainQueue().post([weak, work = std::move(work)] {
            if (auto composition = weak.lock())
                work(*composition);
        });
    };
    willCleanStagingAreaObserver_ =
        ScopedObserver(std::string(MediaResolver::willCleanStagingAreaNotification), nullptr,
                       [onModelThread](const Notification&) {
                           onModelThread([](Composition& composition) {
                               // Before the cleaning, downloads into the staging area are
                               // cancelled.
                               if (composition.mediaContainer_)
                                   composition.mediaContainer_->cancelDownloads();
                           });
                       });
    didCleanStagingAreaObserver_ =
        ScopedObserver(std::string(MediaResolver::didCleanStagingAreaNotification), nullptr,
                       [onModelThread](const Notification&) {
                           onModelThread([](Composition& composition) {
                               // After the cleaning, the old container is dropped in favour of the
                               // replacement it makes.
                               if (composition.mediaContainer_)
                                   composition.mediaContainer_ =
                                       composition.mediaContainer_->makeReplacement();
                           });
                       });
}

void Composition::addFirstSlideInController() {
    // Only the controller edition adds a slide, and only when there is no slide; cue marks alone
    // do not count as one.
    if (!Edition::isController() || !slides().empty())
        return;
    // Placed at the end of the working item order, after any cue marks already listed.
    insertSlideBody(randomIdentifier(newItemIdentifierLength), SlideState{}, currentItems().size());
    // No undo manager is involved, so this first slide is not an undoable step.
    commitNewState();
    postListChange(slideListDidChangeNotification);
}

std::shared_ptr<UndoManager> Composition::documentUndoManager() const {
    auto scene = enclosingScene();
    return scene ? scene->documentUndoManager() : nullptr;
}

// --- Handling a change ---

void Composition::handleNewState() {
    // The base step runs first; overlays and items are then brought in line before the
    // notifications go out, so observers find the new children.
    StateObject::handleNewState();
    updateOverlayLayers();
    updateItems();
    NotificationCenter::defaultCenter().post(dataDidChangeNotification, this);
    NotificationCenter::defaultCenter().post(contentDidChangeNotification, this);
}

void Composition::updateOverlayLayers() {
    const CompositionState& change = newState();
    // A new overlay order rebuilds the whole map, reusing layers by identifier; any layer records
    // in the same change reach them through `reuseOrMake`.
    if (change.overlays) {
        OverlayLayers rebuilt;
        rebuilt.reserve(change.overlays->size());
        for (const std::string& identifier : *change.overlays)
            rebuilt.emplace(identifier, makeOverlayLayer(identifier));
        overlayLayers_ = std::move(rebuilt);
        postListChange(layerListDidChangeNotification);
        return;
    }
    // With no new order, only the changed records are applied, and records for identifiers not in
    // the map are ignored.
    if (!change.overlay)
        return;
    for (const auto& [identifier, record] : *change.overlay)
        if (auto found = overlayLayers_.find(identifier); found != overlayLayers_.end())
            found->second->readState(record); // skipped by the layer whose own change this is
}

void Composition::updateItems() {
    const CompositionState& change = newState();
    // A new item order rebuilds the map in that order, reusing slides and cue marks by identifier.
    if (change.items) {
        Items rebuilt;
        rebuilt.reserve(change.items->size());
        for (const ItemID& element : *change.items) {
            // One text naming two items keeps the first: a composition never holds two items under
            // one identifier.
            if (!element.key() || rebuilt.contains(*element.key()))
                continue;
            std::shared_ptr<Item> item;
            if (element.slide)
                item = makeSlide(*element.slide);
            else
                item = makeCueMark(*element.cue);
            rebuilt.emplace(*element.key(), std::move(item));
        }
        items_ = std::move(rebuilt);
        // The slide cache is dropped so that `slides()` rebuilds it from the new items.
        cachedSlides_.reset();
        postListChange(slideListDidChangeNotification);
        return;
    }
    // Without a new order, records for identifiers that name no slide or no cue mark are ignored.
    if (change.slide)
        for (const auto& [identifier, record] : *change.slide)
            if (auto found = slide(identifier))
                found->readState(record);
    if (change.cueMark)
        for (const auto& [identifier, record] : *change.cueMark)
            if (auto found = cueMark(identifier))
                found->readState(record);
}

template <class Child, class Record, class Make>
std::shared_ptr<Child>
Composition::reuseOrMake(std::shared_ptr<Child> existing,
                         std::optional<IdentifierMap<Record>> CompositionState::*records,
                         const std::string& identifier, Make make) {
    // An existing child is kept and reads its pending record, if this change has one, so an edit
    // that arrives with a reorder still reaches it.
    if (existing) {
        if (const auto* pending = order::pendingRecord(newState().*records, identifier))
            existing->readState(*pending);
        return existing;
    }
    // A child's own writes go into the composition's pending record for it and are committed at
    // once; the weak pointer keeps a child from holding its composition alive, and a write after
    // the composition is gone does nothing.
    auto writer = [weak = weak_from_this(), identifier, records](const Record& change) {
        if (auto composition = weak.lock()) {
            coalesceEntry(composition->mutableNewState().*records, identifier, change);
            composition->commitNewState();
        }
    };
    // A new child starts from the record that `state()` holds for it, or from an empty one when it
    // has none.
    return make(order::recordOrEmpty(state().*records, identifier), std::move(writer));
}

std::shared_ptr<Slide> Composition::makeSlide(const std::string& identifier) {
    return reuseOrMake(slide(identifier), &CompositionState::slide, identifier,
                       [&](const SlideState& record, Slide::Writer writer) {
                           return Slide::make(identifier, weak_from_this(), std::move(writer), record);
                       });
}

std::shared_ptr<CueMark> Composition::makeCueMark(const std::string& identifier) {
    return reuseOrMake(cueMark(identifier), &CompositionState::cueMark, identifier,
                       [&](const CueMarkState& record, CueMark::Writer writer) {
                           return std::make_shared<CueMark>(identifier, weak_from_this(), record,
                                                            std::move(writer));
                       });
}

std::shared_ptr<Layer> Composition::makeOverlayLayer(const std::string& identifier) {
    auto existing = overlayLayers_.find(identifier);
    return reuseOrMake(existing == overlayLayers_.end() ? nullptr : existing->second,
                       &CompositionState::overlay, identifier,
                       [&](const LayerState& record, Layer::Writer writer) {
                           // Overlay layers belong to no slide, so they get an empty slide
                           // pointer.
                           return std::make_shared<Layer>(identifier, weak_from_this(),
                                                          std::weak_ptr<Slide>(), record, std::move(writer));
                       });
}

// --- Lookups ---

const std::vector<std::shared_ptr<Slide>>& Composition::slides() const {
    // Built on first use in item order and kept until the items are rebuilt.
    if (!cachedSlides_) {
        cachedSlides_.emplace();
        for (const auto& [identifier, item] : items_)
            if (auto slide = std::dynamic_pointer_cast<Slide>(item))
                cachedSlides_->push_back(std::move(slide));
    }
    return *cachedSlides_;
}

std::shared_ptr<Slide> Composition::slide(const std::string& identifier) const {
    auto found = items_.find(identifier);
    // An identifier of a cue mark gives null here, as `cueMark` does for a slide's identifier.
    return found == items_.end() ? nullptr : std::dynamic_pointer_cast<Slide>(found->second);
}

std::shared_ptr<CueMark> Composition::cueMark(const std::optional<std::string>& identifier) const {
    if (!identifier)
        return nullptr;
    auto found = items_.find(*identifier);
    return found == items_.end() ? nullptr : std::dynamic_pointer_cast<CueMark>(found->second);
}

std::shared_ptr<Layer> Composition::layer(const std::optional<std::string>& slideIdentifier,
                                          const std::string& layerIdentifier) const {
    // With a slide identifier, the layer is that slide's base layer; without one, it is an overlay
    // layer.
    if (slideIdentifier) {
        auto owner = slide(*slideIdentifier);
        return owner ? owner->baseLayer(layerIdentifier) : nullptr;
    }
    auto found = overlayLayers_.find(layerIdentifier);
    return found == overlayLayers_.end() ? nullptr : found->second;
}

// Overlays come first, then each slide's base layers in slide order.
void Composition::forEachLayer(const std::function<void(Layer&)>& action) const {
    for (const auto& [identifier, layer] : overlayLayers_)
        action(*layer);
    for (const auto& slide : slides())
        for (const auto& [identifier, layer] : slide->baseLayers())
            action(*layer);
}

std::optional<std::size_t> Composition::indexOfSlide(const Slide& slide) const {
    const auto& all = slides();
    auto found = std::find_if(all.begin(), all.end(),
                              [&](const auto& candidate) { return candidate.get() == &slide; });
    if (found == all.end())
        return std::nullopt;
    return std::size_t(found - all.begin());
}

std::optional<std::size_t> Composition::indexOfItem(const Item& item) const {
    auto found = items_.find(item.identifier());
    if (found == items_.end())
        return std::nullopt;
    // The index counts every item, cue marks included: for items [cue, slide A], `indexOfItem` of
    // A is 1 while `indexOfSlide` is 0.
    return std::size_t(found - items_.begin());
}

std::set<std::string> Composition::mediaFileNames() const {
    std::set<std::string> names;
    auto add = [&](const Layer& layer) {
        // A file used by several layers is listed once.
        if (usesMediaFile(layer))
            names.insert(*layer.state().media);
    };
    for (const auto& slide : slides())
        for (const auto& [identifier, layer] : slide->baseLayers())
            add(*layer);
    for (const auto& [identifier, layer] : overlayLayers_)
        add(*layer);
    return names;
}

// --- Working orders ---

const OrderedSet<ItemID>& Composition::currentItems() const {
    // The pending order when this change set one, else the committed one.
    return order::current(newState().items, state().items);
}

const OrderedSet<std::string>& Composition::currentOverlays() const {
    return order::current(newState().overlays, state().overlays);
}

bool Composition::listsItem(const std::string& key) const {
    const auto& order = currentItems();
    return std::any_of(order.begin(), order.end(),
                       [&](const ItemID& element) { return element.key() == key; });
}

void Composition::postListChange(std::string_view listNotification) {
    // Every list change is also a content change, so both notifications follow.
    NotificationCenter::defaultCenter().post(listNotification, this);
    NotificationCenter::defaultCenter().post(contentDidChangeNotification, this);
}

// --- Pending-change steps ---

bool Composition::insertSlideBody(const std::string& identifier, const SlideState& state,
                                  std::size_t position) {
    // An identifier already listed, as a slide or as a cue mark, is refused, and the pending state
    // is left untouched.
    if (listsItem(identifier))
        return false;
    CompositionState& pending = mutableNewState();
    // The order and the slide's record go into the same pending change, which the caller commits.
    order::insertAt(order::working(pending.items, this->state().items), position,
                    ItemID{.slide = identifier});
    coalesceEntry(pending.slide, identifier, state);
    return true;
}

bool Composition::insertCueMarkBody(const std::string& identifier, const CueMarkState& state,
                                    std::size_t position) {
    if (listsItem(identifier))
        return false;
    CompositionState& pending = mutableNewState();
    order::insertAt(order::working(pending.items, this->state().items), position, ItemID{.cue = identifier});
    coalesceEntry(pending.cueMark, identifier, state);
    return true;
}

ItemID Composition::removeItemBody(std::size_t position, UndoManager* undoManager) {
    // The caller gives a position within the working order; the removed entry tells which kind of
    // undo to register.
    ItemID removed = order::removeAt(order::working(mutableNewState().items, state().items), position);
    if (!undoManager)
        return removed;
    // The whole record, taken before the cleaning at the end of the change drops it.
    if (removed.slide)
        registerUndo(*undoManager, [identifier = *removed.slide,
                                    record = order::recordOrEmpty(state().slide, *removed.slide),
                                    position](Composition& composition, UndoManager& manager) {
            composition.insertSlide(identifier, record, std::min(position, composition.currentItems().size()),
                                    &manager);
        });
    else if (removed.cue)
        registerUndo(*undoManager, [identifier = *removed.cue,
                                    record = order::recordOrEmpty(state().cueMark, *removed.cue),
                                    position](Composition& composition, UndoManager& manager) {
            composition.insertCueMark(identifier, record,
                                      std::min(position, composition.currentItems().size()), &manager);
        });
    return removed;
}

void Composition::moveItemBody(std::size_t from, std::size_t to) {
    order::move(order::working(mutableNewState().items, state().items), from, to);
}

bool Composition::insertOverlayLayerBody(const std::string& identifier, const LayerState& state,
                                         std::size_t position) {
    // Overlays are unique by identifier: a second insertion of one is refused.
    if (currentOverlays().contains(identifier))
        return false;
    CompositionState& pending = mutableNewState();
    order::insertAt(order::working(pending.overlays, this->state().overlays), position, identifier);
    coalesceEntry(pending.overlay, identifier, state);
    return true;
}

std::string Composition::removeOverlayLayerBody(std::size_t position, UndoManager* undoManager) {
    std::string removed =
        order::removeAt(order::working(mutableNewState().overlays, state().overlays), position);
    if (undoManager)
        registerUndo(*undoManager, [removed, record = order::recordOrEmpty(state().overlay, removed),
                                    position](Composition& composition, UndoManager& manager) {
            composition.insertOverlayLayer(
                removed, record, std::min(position, composition.currentOverlays().size()), &manager);
        });
    return removed;
}

void Composition::moveOverlayLayerBody(std::size_t from, std::size_t to) {
    order::move(order::working(mutableNewState().overlays, state().overlays), from, to);
}

// --- Undo ---
// Undo actions run against the lists as they are then, which a received state may have changed
// meanwhile: a removal or move whose positions no longer exist does nothing, and a re-insertion
// beyond the end goes at the end.

void Composition::registerUndo(UndoManager& undoManager, UndoAction action) {
    // A group's composition is looked up through the scene by its group identifier when the undo
    // runs, not held; any other composition is reached through its own weak pointer.
    auto target = [weak = weak_from_this(), scene = scene_, group = groupIdentifier_] {
        if (!group)
            return weak.lock();
        auto owner = scene.lock();
        return owner ? owner->groupComposition(*group) : nullptr;
    };
    // When no composition is found, the action does nothing.
    undoManager.registerUndo(this,
                             [target = std::move(target), action = std::move(action)](UndoManager& manager) {
                                 if (auto composition = target())
                                     action(*composition, manager);
                             });
}

void Composition::registerDocumentUndo(UndoAction action) {
    // Without a scene or a document undo manager, nothing is registered.
    if (auto undoManager = documentUndoManager())
        registerUndo(*undoManager, std::move(action));
}

void Composition::registerMoveItemUndo(std::size_t from, std::size_t to, UndoManager& undoManager) {
    registerUndo(undoManager, [from, to](Composition& composition, UndoManager& manager) {
        // Undoing a move from→to moves to→from, and only while both positions exist: moving 0 to 2
        // among 3 items is undone only while 3 or more remain.
        if (std::max(from, to) < composition.currentItems().size())
            composition.moveItem(to, from, &manager);
    });
}

void Composition::registerRemoveOverlayLayerUndo(std::size_t position, UndoManager& undoManager) {
    registerUndo(undoManager, [position](Composition& composition, UndoManager& manager) {
        if (position < composition.currentOverlays().size())
            composition.removeOverlayLayer(position, &manager);
    });
}

void Composition::registerMoveOverlayLayerUndo(std::size_t from, std::size_t to, UndoManager& undoManager) {
    registerUndo(undoManager, [from, to](Composition& composition, UndoManager& manager) {
        if (std::max(from, to) < composition.currentOverlays().size())
            composition.moveOverlayLayer(to, from, &manager);
    });
}

// --- List edits ---

bool Composition::completeItemInsertion(bool inserted, std::size_t position, UndoManager* undoManager) {
    // A refused insertion commits nothing, registers no undo and posts nothing.
    if (!inserted)
        return false;
    commitNewState();
    // The undo removes the entry at the position it was inserted at.
    if (undoManager)
        registerRemoveItemUndo(position, *undoManager);
    postListChange(slideListDidChangeNotification);
    return true;
}

std::shared_ptr<Slide> Composition::insertSlide(const std::string& identifier, const SlideState& state,
                                                std::size_t position, UndoManager* undoManager) {
    // Null when the identifier was already listed; otherwise the slide is looked up after the
    // commit.
    if (!completeItemInsertion(insertSlideBody(identifier, state, position), position, undoManager))
        return nullptr;
    return slide(identifier);
}

std::shared_ptr<CueMark> Composition::insertCueMark(const std::string& identifier, const CueMarkState& state,
                                                    std::size_t position, UndoManager* undoManager) {
    if (!completeItemInsertion(insertCueMarkBody(identifier, state, position), position, undoManager))
        return nullptr;
    return cueMark(identifier);
}

void Composition::registerRemoveItemUndo(std::size_t position, UndoManager& undoManager) {
    registerUndo(undoManager, [position](Composition& composition, UndoManager& manager) {
        if (position < composition.currentItems().size())
            composition.removeItem(position, &manager);
    });
}

void Composition::removeItem(std::size_t position, UndoManager* undoManager) {
    const ItemID removed = removeItemBody(position, undoManager);
    commitNewState();
    // A user edit is one without an undo manager, or one whose manager is neither undoing nor
    // redoing.
    const bool userEdit = !undoManager || !(undoManager->isUndoing() || undoManager->isRedoing());
    // Removing a cue mark by hand also removes its cue from the scene, under the same undo
    // manager; undo and redo leave the scene's cues to their own actions.
    if (removed.isCueMark() && userEdit)
        if (auto scene = enclosingScene())
            scene->removeCue(*removed.cue, undoManager);
    // A user edit under an undo manager never leaves the controller without a slide: an empty one
    // is added at the end and becomes part of the same undo step.
    if (undoManager && userEdit && Edition::isController() && slides().empty())
        insertSlide(randomIdentifier(newItemIdentifierLength), SlideState{}, currentItems().size(),
                    undoManager);
    postListChange(slideListDidChangeNotification);
}

void Composition::moveItem(std::size_t from, std::size_t to, UndoManager* undoManager) {
    moveItemBody(from, to);
    commitNewState();
    if (undoManager)
        registerMoveItemUndo(from, to, *undoManager);
    postListChange(slideListDidChangeNotification);
}

bool Composition::insertOverlayLayer(const std::string& identifier, const LayerState& state,
                                     std::size_t position, UndoManager* undoManager) {
    if (!insertOverlayLayerBody(identifier, state, position))
        return false;
    commitNewState();
    if (undoManager)
        registerRemoveOverlayLayerUndo(position, *undoManager);
    postListChange(layerListDidChangeNotification);
    return true;
}

void Composition::removeOverlayLayer(std::size_t position, UndoManager* undoManager) {
    // The body registers the undo itself, from the record it removed.
    removeOverlayLayerBody(position, undoManager);
    commitNewState();
    postListChange(layerListDidChangeNotification);
}

void Composition::moveOverlayLayer(std::size_t from, std::size_t to, UndoManager* undoManager) {
    moveOverlayLayerBody(from, to);
    commitNewState();
    if (undoManager)
        registerMoveOverlayLayerUndo(from, to, *undoManager);
    postListChange(layerListDidChangeNotification);
}

void Composition::reconcileCueMarks(UndoManager* undoManager) {
    if (auto scene = enclosingScene()) {
        // A copy: removals change the order. Walking from the last entry, a removal never shifts a
        // position still to be visited.
        const std::vector<ItemID> entries(currentItems().begin(), currentItems().end());
        // `position-- > 0` visits size−1 down to 0 and stops before the unsigned value would wrap
        // around.
        for (std::size_t position = entries.size(); position-- > 0;) {
            if (!entries[position].isCueMark())
                continue;
            const std::string& identifier = *entries[position].cue;
            // A cue the scene still names keeps its mark; a mark whose cue the scene no longer has
            // is removed.
            if (auto name = scene->cueName(identifier)) {
                // The cue already has this name: nothing to rename there, nothing to undo.
                if (auto mark = cueMark(identifier); mark && mark->state().name != name)
                    mark->takeCueName(*name);
            } else {
                // Removed through `removeItem`, so this also counts as a user edit outside undo or
                // redo, and the removal is undoable.
                removeItem(position, undoManager);
            }
        }
    }
    // Posted even without a scene, when nothing was checked.
    postListChange(slideListDidChangeNotification);
}

} // namespace tandrel
