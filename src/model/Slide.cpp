/*
 * Keeps one slide's base layers in step with its SlideState record and records edits to them.
 * `handleNewState` runs on each new state: a new `bases` list rebuilds the layer map, and
 * otherwise per-layer records go to the matching layers. Layer edits come back through the writer
 * made in `updateBaseLayers` and commit on the slide. The list edits come in two forms: `...Body`
 * steps that only change the pending state, and full calls that also commit, register an undo and
 * post a content change. Undo actions look the slide up by identifier through its composition.
 */
#include "model/Slide.h"

#include "model/Composition.h"
#include "model/Layer.h"
#include "model/OrderEditing.h"
#include "model/foundation/Identifiers.h"

#include <algorithm>

namespace tandrel {

std::shared_ptr<Slide> Slide::make(std::string identifier, std::weak_ptr<Composition> composition,
                                   Writer writer, const SlideState& state) {
    auto slide =
        std::make_shared<Slide>(Private{}, std::move(identifier), std::move(composition), std::move(writer));
    // Read once the slide is shared: its base layers hold it weakly.
    slide->readState(state);
    return slide;
}

Slide::Slide(Private, std::string identifier, std::weak_ptr<Composition> composition, Writer writer)
    : StateObject(std::move(writer)), Item(std::move(identifier)), composition_(std::move(composition)) {}

Slide::~Slide() = default;

std::shared_ptr<Layer> Slide::baseLayer(const std::string& identifier) const {
    auto found = baseLayers_.find(identifier);
    return found == baseLayers_.end() ? nullptr : found->second;
}

// --- Handling a change ---

void Slide::handleNewState() {
    // The composition's record takes the change before the base layers are touched.
    StateObject::handleNewState();
    const SlideState& change = newState();
    if (change.bases) {
        // Layers that are kept read their pending record inside `updateBaseLayers`, so returning
        // here stops the loop below from reading those records again.
        updateBaseLayers(*change.bases);
        NotificationCenter::defaultCenter().post(layerListDidChangeNotification, this);
        return;
    }
    if (change.base)
        for (const auto& [identifier, record] : *change.base)
            if (auto layer = baseLayer(identifier))
                layer->readState(record); // skipped by the layer whose own change this is
}

// Builds a new map in the listed order. Existing Layer objects are reused, so whoever holds them
// keeps a live layer. Identifiers no longer listed are dropped together with the old map.
void Slide::updateBaseLayers(const OrderedSet<std::string>& identifiers) {
    BaseLayers rebuilt;
    rebuilt.reserve(identifiers.size());
    for (const std::string& identifier : identifiers) {
        if (auto existing = baseLayer(identifier)) {
            if (const auto* pending = order::pendingRecord(newState().base, identifier))
                existing->readState(*pending);
            rebuilt.emplace(identifier, std::move(existing));
            continue;
        }
        // The writer holds the slide weakly, so a layer cannot keep its slide alive. Once the
        // slide is gone, the layer's edits go nowhere.
        auto writer = [weak = weak_from_this(), identifier](const LayerState& change) {
            if (auto slide = weak.lock()) {
                coalesceEntry(slide->mutableNewState().base, identifier, change);
                slide->commitNewState();
            }
        };
        // A new layer starts from the committed record for its identifier, or from an empty record
        // when there is none.
        rebuilt.emplace(identifier, std::make_shared<Layer>(identifier, composition_, weak_from_this(),
                                                            order::recordOrEmpty(state().base, identifier),
                                                            std::move(writer)));
    }
    baseLayers_ = std::move(rebuilt);
}

// --- Name and selection ---

std::string Slide::name() const {
    return state().name.value_or("");
}

void Slide::setName(const std::string& name) {
    // The current name is captured before the change, and its restore registers with the document
    // undo manager.
    registerDocumentUndo([old = this->name()](Slide& slide, UndoManager&) { slide.setName(old); });
    modifyNew([&](SlideState& change) { change.name = name; });
}

Slide::BaseSelection Slide::baseSelection() const {
    return state().baseSelection.value_or(BaseSelection{});
}

void Slide::setBaseSelection(const BaseSelection& selection) {
    // The previous selection is copied before `modifyNew`, so the undo restores what was shown
    // before this call.
    BaseSelection old = baseSelection();
    modifyNew([&](SlideState& change) { change.baseSelection = selection; });
    registerDocumentUndo([old = std::move(old)](Slide& slide, UndoManager&) { slide.setBaseSelection(old); });
}

std::shared_ptr<Layer> Slide::firstBaseLayer() const {
    return baseLayers_.empty() ? nullptr : baseLayers_.begin()->second;
}

// Suppose the selection is {"A": "L2", default: "L1"}. Player "B" falls to the default and gets
// L1, while "A" gets L2. If "A" mapped to no layer, the result would be the first base layer, not
// L1.
std::shared_ptr<Layer> Slide::baseLayerForPlayer(const std::optional<std::string>& playerIdentifier) const {
    if (!state().baseSelection)
        return firstBaseLayer();
    const auto& entries = state().baseSelection->values;
    auto entry = entries.find(playerIdentifier);
    if (entry == entries.end())
        entry = entries.find(std::nullopt);
    if (entry == entries.end() || !entry->second)
        return firstBaseLayer();
    auto layer = baseLayer(*entry->second);
    return layer ? layer : firstBaseLayer(); // the selection may name a removed layer
}

// With no player, the selection starts empty, so only the default entry remains. With a player,
// the current entries are kept and only that player's entry is replaced.
void Slide::selectBaseLayer(const Layer& layer, const std::optional<std::string>& playerIdentifier) {
    BaseSelection selection;
    if (playerIdentifier)
        selection = baseSelection();
    selection.values.insert_or_assign(playerIdentifier, layer.identifier());
    setBaseSelection(selection);
}

std::optional<bool>
Slide::isSelectedBaseLayer(const Layer& layer,
                           const std::vector<std::optional<std::string>>& playerIdentifiers) const {
    auto shows = [&](const std::optional<std::string>& player) {
        return baseLayerForPlayer(player).get() == &layer;
    };
    if (playerIdentifiers.empty())
        return shows(std::nullopt);
    // Suppose the players are ["A", "B"] and only "A" shows `layer`. The first answer is true, "B"
    // gives false, and the result is none.
    const bool first = shows(playerIdentifiers.front());
    for (std::size_t index = 1; index < playerIdentifiers.size(); ++index)
        if (shows(playerIdentifiers[index]) != first)
            return std::nullopt;
    return first;
}

// --- Base-layer list edits ---

const OrderedSet<std::string>& Slide::currentBases() const {
    return order::current(newState().bases, state().bases);
}

bool Slide::insertBaseLayerBody(const std::string& identifier, const LayerState& state, std::size_t index) {
    // A duplicate is refused before `mutableNewState` is touched, so a refused insert leaves no
    // pending change behind.
    if (currentBases().contains(identifier))
        return false;
    SlideState& pending = mutableNewState();
    order::insertAt(order::working(pending.bases, this->state().bases), index, identifier);
    coalesceEntry(pending.base, identifier, state);
    return true;
}

std::string Slide::removeBaseLayerBody(std::size_t index, UndoManager* undoManager) {
    // The undo below captures the removed layer's committed record, so re-inserting it brings back
    // its state as of the last commit. The index is clamped to the list length at undo time.
    std::string removed = order::removeAt(order::working(mutableNewState().bases, state().bases), index);
    if (undoManager)
        registerUndo(*undoManager, [removed, record = order::recordOrEmpty(state().base, removed),
                                    index](Slide& slide, UndoManager& manager) {
            slide.insertBaseLayer(removed, record, std::min(index, slide.currentBases().size()), &manager);
        });
    return removed;
}

void Slide::moveBaseLayerBody(std::size_t from, std::size_t to) {
    order::move(order::working(mutableNewState().bases, state().bases), from, to);
}

std::shared_ptr<Layer> Slide::insertBaseLayer(std::optional<std::string> identifier, const LayerState& state,
                                              std::size_t index, UndoManager* undoManager) {
    // When no identifier is given, a random one of `newItemIdentifierLength` characters is made.
    const std::string layerIdentifier =
        identifier ? std::move(*identifier) : randomIdentifier(newItemIdentifierLength);
    if (!insertBaseLayerBody(layerIdentifier, state, index))
        return nullptr;
    // The commit goes before the lookup because `baseLayers_` only changes when `updateBaseLayers`
    // runs on the new state.
    commitNewState();
    if (undoManager)
        registerUndo(*undoManager, [index](Slide& slide, UndoManager& manager) {
            if (index < slide.currentBases().size())
                slide.removeBaseLayer(index, &manager);
        });
    postContentChange();
    return baseLayer(layerIdentifier);
}

void Slide::removeBaseLayer(std::size_t index, UndoManager* undoManager) {
    removeBaseLayerBody(index, undoManager);
    commitNewState();
    postContentChange();
}

void Slide::moveBaseLayer(std::size_t from, std::size_t to, UndoManager* undoManager) {
    moveBaseLayerBody(from, to);
    commitNewState();
    if (undoManager)
        registerUndo(*undoManager, [from, to](Slide& slide, UndoManager& manager) {
            if (std::max(from, to) < slide.currentBases().size())
                slide.moveBaseLayer(to, from, &manager);
        });
    postContentChange();
}

void Slide::postContentChange() const {
    if (auto owner = composition())
        NotificationCenter::defaultCenter().post(Composition::contentDidChangeNotification, owner.get());
}

// --- Undo ---
// As the composition's: positions that no longer exist are skipped, re-insertions clamped.

void Slide::registerUndo(UndoManager& undoManager, SlideAction action) {
    // Nothing is registered when the composition is gone. When the action runs, a slide no longer
    // in the composition is skipped.
    if (auto owner = composition())
        owner->registerUndo(undoManager, [identifier = identifier(), action = std::move(action)](
                                             Composition& composition, UndoManager& manager) {
            if (auto slide = composition.slide(identifier))
                action(*slide, manager);
        });
}

void Slide::registerDocumentUndo(SlideAction action) {
    // Only a composition with a document undo manager records the change.
    if (auto owner = composition())
        if (auto undoManager = owner->documentUndoManager())
            registerUndo(*undoManager, std::move(action));
}

} // namespace tandrel
