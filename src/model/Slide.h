#pragma once

// One step of a composition's show. Its base layers are choices, not a stack: each player of the
// group shows one, picked by the slide's base-layer selection (per player identifier, with a
// default), so a slide can put different media on different screens. A state object over
// SlideState: base layer objects track its record, a base layer's edit goes up through the slide
// into the composition's record, and records the slide receives reach its base layers. Main thread
// only.

#include "model/Item.h"
#include "model/MediaResolver.h"
#include "model/foundation/StateObject.h"
#include "model/foundation/UndoManager.h"
#include "model/records/SlideState.h"

#include <tsl/ordered_map.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel {

// Length of the identifiers given to new slides and layers.
inline constexpr std::size_t newItemIdentifierLength = 7;

class Composition;
class Layer;

class Slide final : public StateObject<SlideState>, public Item, public std::enable_shared_from_this<Slide> {
    struct Private {};

public:
    // Posted with the slide as object when its base-layer list was rebuilt.
    static constexpr std::string_view layerListDidChangeNotification = "slideLayerListDidChange";

    using BaseLayers = tsl::ordered_map<std::string, std::shared_ptr<Layer>>;
    using BaseSelection = SlideState::BaseSelection;

    // Made by its composition, which passes the writer into its own record; `state` is taken in as
    // a read state and builds the base layers.
    static std::shared_ptr<Slide> make(std::string identifier, std::weak_ptr<Composition> composition,
                                       Writer writer, const SlideState& state);
    Slide(Private, std::string identifier, std::weak_ptr<Composition> composition, Writer writer);
    ~Slide() override;

    std::shared_ptr<Composition> composition() const { return composition_.lock(); }

    // Kept for the playback engine, which loads the slide's media.
    bool isLoaded() const { return isLoaded_; }
    void setLoaded(bool loaded) { isLoaded_ = loaded; }
    const std::optional<MediaResolver::LoadError>& loadError() const { return loadError_; }
    void setLoadError(std::optional<MediaResolver::LoadError> error) { loadError_ = std::move(error); }

    const BaseLayers& baseLayers() const { return baseLayers_; }
    std::shared_ptr<Layer> baseLayer(const std::string& identifier) const;

    // Item. Renaming registers the restore of the old name with the scene document's undo manager.
    std::string name() const override;
    void setName(const std::string& name) override;
    std::string_view kindDisplayName() const override { return "Slide"; }

    // --- Base-layer selection ---
    // Setting it registers the restore of the previous selection with the document's undo manager.
    BaseSelection baseSelection() const;
    void setBaseSelection(const BaseSelection& selection);
    // The player's own entry, else the default entry; the first base layer when neither names a
    // layer of the slide (none without base layers). A player's own entry wins even when it names
    // no layer.
    std::shared_ptr<Layer> baseLayerForPlayer(const std::optional<std::string>& playerIdentifier) const;
    // Makes the player show `layer`; for no particular player, every player (per-player entries are
    // discarded).
    void selectBaseLayer(const Layer& layer, const std::optional<std::string>& playerIdentifier);
    // True when every listed player shows `layer`, false when none does, none when mixed. An empty
    // list asks about the default entry.
    std::optional<bool>
    isSelectedBaseLayer(const Layer& layer,
                        const std::vector<std::optional<std::string>>& playerIdentifiers) const;

    // --- Base-layer list edits ---
    // Each completes its change, registers its inverse with `undoManager` when one is given, and
    // posts "compositionContentDidChange" for the composition. Indexes come from the list (anything
    // else is a programming error). An identifier already listed is refused: nothing changes.

    // Without identifier a new one is made. The new layer; none when refused.
    std::shared_ptr<Layer> insertBaseLayer(std::optional<std::string> identifier, const LayerState& state,
                                           std::size_t index, UndoManager* undoManager);
    void removeBaseLayer(std::size_t index, UndoManager* undoManager);
    void moveBaseLayer(std::size_t from, std::size_t to, UndoManager* undoManager);

    // Pending-change steps: several edits batched into one change, committed once.
    bool insertBaseLayerBody(const std::string& identifier, const LayerState& state, std::size_t index);
    // Registers the re-insertion of the removed layer with its whole record when given an undo
    // manager. Returns the removed identifier.
    std::string removeBaseLayerBody(std::size_t index, UndoManager* undoManager);
    void moveBaseLayerBody(std::size_t from, std::size_t to);

protected:
    void handleNewState() override;

private:
    using SlideAction = std::function<void(Slide&, UndoManager&)>;

    void updateBaseLayers(const OrderedSet<std::string>& identifiers);
    const OrderedSet<std::string>& currentBases() const;
    std::shared_ptr<Layer> firstBaseLayer() const;
    void postContentChange() const;
    // Undo actions find the slide again by identifier, so they outlive this object: a slide
    // removed and restored by undo is a new object.
    void registerUndo(UndoManager& undoManager, SlideAction action);
    void registerDocumentUndo(SlideAction action);

    const std::weak_ptr<Composition> composition_;
    bool isLoaded_ = false;
    std::optional<MediaResolver::LoadError> loadError_;
    BaseLayers baseLayers_;
};

} // namespace tandrel
