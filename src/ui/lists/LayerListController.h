#pragma once
// What the layer list does, free of widgets: it binds the rows to the window's compositor (the
// overlay layers of the previewed item's composition, the base layers of the slide the preview is
// on), keeps the row selection and the compositor's selected layers in step both ways, validates
// and runs the list's commands (visibility, base-layer choice, shuffle, delete, the add actions)
// and imports media files as layers. Edits name their undo step on the document's undo manager
// before calling the model, which registers the undo itself. Main thread only.
#include "model/foundation/ScopedObserver.h"
#include "model/records/LayerState.h"
#include "ui/lists/CommandState.h"
#include "ui/lists/CompositionListController.h"
#include "ui/lists/LandingPlace.h"
#include "ui/lists/LayerListModel.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tandrel {

class Layer;
class LayerListCompositor;
class Slide;
struct SlideData_v1;

enum class LayerListCommand {
    toggleVisibility,
    deleteLayers,
    shuffleBaseSelection,
    addBlank,
    addBlankBase,
    addMediaFile,
    addMediaFileBase,
    addVideoStream,
    addVideoStreamBase,
    addCapture,
    addCaptureBase,
    goNext,
    goPrevious,
};

// Where a new layer goes.
struct LayerPlace {
    LayerSection section = LayerSection::overlay;
    std::size_t index = 0;
    friend bool operator==(const LayerPlace&, const LayerPlace&) = default;
};

using LayerImportResult = ListImportResult<Layer>;

using Layers = std::vector<std::shared_ptr<Layer>>;

class LayerListController final : public CompositionListController {
public:
    static constexpr const char* addLayerActionName = "Add Layer";
    static constexpr const char* moveLayerActionName = "Move Layer";

    explicit LayerListController(LayerListModel& model);
    ~LayerListController() override;

    // --- Binding ---
    // A new compositor (none: only the empty overlay section of a stand-alone composition shows).
    void setCompositor(std::shared_ptr<LayerListCompositor> compositor);
    const std::shared_ptr<LayerListCompositor>& compositor() const { return compositor_; }
    std::shared_ptr<Slide> currentSlide() const;
    std::optional<std::string> playerID() const;

    // --- Selection ---
    // The view's selection (section rows left out) becomes the compositor's; ignored while a reload
    // runs. True when it was sent.
    bool selectionDidChange(const Layers& selected);

    // --- State of a layer ---
    // An overlay: visible on the current slide. A base layer: the one its slide shows on the
    // previewed player.
    bool isShown(const Layer& layer) const;
    // The state of a row's toggle: on, off, or none when the previewed players disagree.
    std::optional<bool> toggleState(const Layer& layer) const;
    // The toggle works only while the preview is on a slide.
    bool isToggleEnabled() const { return currentSlide() != nullptr; }

    // --- Commands (each acts on the acted-on layers: the clicked or selected rows' layers) ---
    CommandState validate(LayerListCommand command, const Layers& actedOn) const;
    // All layers take the opposite of the first layer's visibility. A shown base layer stays shown:
    // the way to hide it is to choose another.
    void toggleVisibility(const Layers& actedOn);
    // A row's own toggle: a base layer switched on becomes the one shown; switched off changes
    // nothing, and the view shows the model's state again.
    void setCellVisibility(const std::shared_ptr<Layer>& layer, bool on);
    // Removes the layers row by row; the layer that takes the first one's place (else the last of
    // its section) becomes the selection.
    void deleteLayers(const Layers& actedOn);
    // Deals the current slide's base layers out to the previewed players at random, each layer once
    // before any is used again.
    void shuffleBaseSelection(std::mt19937& random);

    // --- Adding ---
    // Where a new layer of the section goes, after the layer of the most recently selected row.
    LayerPlace insertionPoint(LayerSection section, const std::shared_ptr<Layer>& selectedRowLayer) const;
    // Inserts the layer filling the space under a new identifier, makes it visible (on the current
    // slide, or shown on the previewed player), selects it and names the step "Add Layer". None when
    // the place needs a composition or slide there is not.
    std::shared_ptr<Layer> addLayer(LayerState state, LayerPlace place);
    // One layer per file at consecutive places, named after the file, in one scene change; the
    // files are copied into the media store first, and the first one that fails stops everything:
    // nothing is added.
    // An import that had stills to decode answers pending; its outcome goes to importDidEnd. One
    // that lands later lands below the layer that was above the place (LandingPlace); its layers
    // are shown and selected only when the operator did nothing meanwhile (LandingWatch), else
    // every screen shows what it showed (an overlay lands hidden, a base layer unchosen).
    LayerImportResult importFiles(const std::vector<std::filesystem::path>& files, LayerPlace place);
    // The source chosen in the media explorer, as one layer at the place in one step "Add Layer"; a
    // local file is copied into the media store first, and lands as importFiles' layers do.
    LayerImportResult addChosenSource(const SlideData_v1& record, LayerPlace place);
    // The place layers dropped at `place` land at later, and its index in the section now.
    LandingPlace landingPlace(LayerPlace place) const;
    std::size_t landingIndex(LayerSection section, const LandingPlace& place) const;
    // Told the outcome of an import that answered pending, when it ends.
    std::function<void(const LayerImportResult&)> importDidEnd;

    static LayerState blankLayerState();
    static LayerState captureLayerState();

private:
    void reloadRows() override;
    bool rowsInStep() const override;
    std::vector<std::shared_ptr<Layer>> rowLayers() const override;
    void layerRowDidChange(const Layer& layer) override;
    // The current slide: the base layers are its own, and the overlays are shown on it.
    std::shared_ptr<const void> shownPart() const override;
    std::shared_ptr<LayerListCompositor> followedCompositor() const override { return compositor_; }
    // Inserts as addLayer does; shows and selects it only when `takeScreens`, else keeps what every
    // screen of the group shows.
    std::shared_ptr<Layer> landLayer(LayerState state, LayerPlace place, bool takeScreens);
    void observeCurrentSlide();
    bool isOverlay(const Layer& layer) const;
    std::optional<std::size_t> positionIn(const Layers& list, const Layer& layer) const;
    // Removes one layer and its row; the follow-up layer of its section, none when it is gone.
    std::optional<std::shared_ptr<Layer>> removeLayer(const Layer& layer, UndoManager* undo);

    LayerListModel& model_;
    std::shared_ptr<LayerListCompositor> compositor_;
    ScopedObserver currentLayerObserver_;
    ScopedObserver currentSlideObserver_;
    ScopedObserver overlayListObserver_;
    ScopedObserver slideLayerListObserver_;
};

} // namespace tandrel
