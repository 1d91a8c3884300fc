/*
 * Binds the layer list to the document window's compositor. It tracks the previewed item's
 * composition, or a fresh empty one, and the slide the preview is on, and observes the selection,
 * the slide, every composition's overlay list and the current slide's base list to refresh the
 * rows. Overlays belong to the composition and are shown per slide; base layers belong to one
 * slide, and each screen shows one of them. Commands toggle visibility, delete layers and shuffle
 * which base layer each screen shows. New layers land at a LayerPlace, and imports land later at a
 * LandingPlace that follows the row they were dropped under.
 */
#include "ui/lists/LayerListController.h"

#include "media/MediaContainerResolver.h"
#include "model/Composition.h"
#include "model/Layer.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/PlayerItem.h"
#include "model/Scene.h"
#include "model/Slide.h"
#include "model/foundation/Identifiers.h"
#include "model/foundation/UndoManager.h"
#include "ui/lists/LayerListCompositor.h"
#include "ui/lists/MediaFileImport.h"
#include "ui/lists/MediaFileKind.h"

#include <algorithm>
#include <utility>

namespace tandrel {

namespace {

// The identifiers of the players the preview stands for: a group's players, else the one item (none
// without item).
std::vector<std::optional<std::string>> previewedPlayers(const LayerListCompositor* compositor) {
    // The compositor's item may be a group or a single player; a group stands for all its players.
    auto item = compositor ? compositor->player() : nullptr;
    if (auto group = std::dynamic_pointer_cast<PlayerGroup>(item)) {
        std::vector<std::optional<std::string>> identifiers;
        for (const auto& player : group->players())
            identifiers.emplace_back(player->identifier());
        return identifiers;
    }
    // Without an item, the result holds one nullopt entry and is never empty.
    return {item ? std::optional(item->identifier()) : std::nullopt};
}

// Every screen of the previewed item's group, the group's own choice first (none); only that one
// without a group.
std::vector<std::optional<std::string>> groupScreens(const LayerListCompositor* compositor) {
    // The leading nullopt stands for the group's own choice, so the result always has at least one
    // entry.
    std::vector<std::optional<std::string>> screens{std::nullopt};
    auto item = compositor ? compositor->player() : nullptr;
    // An item with a parent is asked through that parent for the children; otherwise the item
    // itself is asked.
    auto group = item && item->parent() ? item->parent() : item;
    for (const auto& player : group ? group->children() : std::span<const std::shared_ptr<Player>>())
        screens.emplace_back(player->identifier());
    return screens;
}

// Flattens an ordered identifier-to-layer map into its layers, in map order.
template <class Map> Layers layerList(const Map& map) {
    Layers layers;
    for (const auto& [identifier, layer] : map)
        layers.push_back(layer);
    return layers;
}

} // namespace

LayerListController::LayerListController(LayerListModel& model) : model_(model) {
    // Starting with no compositor binds the empty stand-alone composition, so the controller is
    // bound to a composition from construction on.
    setCompositor(nullptr);
}

LayerListController::~LayerListController() = default;

// --- Binding ---

void LayerListController::setCompositor(std::shared_ptr<LayerListCompositor> compositor) {
    // The previous compositor's observers are dropped first, so none of them fires while the new
    // one is bound.
    currentLayerObserver_ = {};
    currentSlideObserver_ = {};
    overlayListObserver_ = {};
    compositor_ = std::move(compositor);
    auto item = compositor_ ? compositor_->player() : nullptr;
    auto composition = item ? item->composition() : nullptr;
    // With no previewed item, or an item without a composition, a fresh empty composition with a
    // media container resolver takes its place.
    if (!composition)
        composition = Composition::make(std::make_shared<MediaContainerResolver>(MediaContainer::shared()),
                                        {}, CompositionState{});
    setComposition(std::move(composition));
    if (compositor_) {
        currentLayerObserver_ = selectOn(LayerListCompositor::currentLayerDidChangeNotification,
                                         compositor_->notificationSender());
        // A slide change rebinds the slide observer and reloads, through observeCurrentSlide.
        currentSlideObserver_ = ScopedObserver(
            std::string(LayerListCompositor::currentSlideDidChangeNotification),
            compositor_->notificationSender(), [this](const Notification&) { observeCurrentSlide(); });
        // Any composition's overlay list: another group's or document's drop may have taken a layer.
        overlayListObserver_ = reloadOn(Composition::layerListDidChangeNotification, nullptr);
    }
    // Called once here so the slide observer and the rows match the new compositor even before any
    // notification arrives.
    observeCurrentSlide();
}

void LayerListController::observeCurrentSlide() {
    // The old slide's observer is dropped before a new one is set up; without a slide, none is
    // kept.
    slideLayerListObserver_ = {};
    if (auto slide = currentSlide())
        slideLayerListObserver_ = reloadOn(Slide::layerListDidChangeNotification, slide);
    reload();
}

std::shared_ptr<Slide> LayerListController::currentSlide() const {
    return compositor_ ? compositor_->currentSlide() : nullptr;
}

std::optional<std::string> LayerListController::playerID() const {
    return compositor_ ? compositor_->playerID() : std::nullopt;
}

void LayerListController::reloadRows() {
    model_.reload(composition(), currentSlide());
}

bool LayerListController::rowsInStep() const {
    // The rows count as in step only when the model shows this very composition and slide and also
    // reports itself in step.
    return model_.composition() == composition() && model_.slide() == currentSlide() && model_.isInStep();
}

Layers LayerListController::rowLayers() const {
    // Overlays come first, then the base layers.
    Layers layers = model_.layers(LayerSection::overlay);
    for (auto& layer : model_.layers(LayerSection::base))
        layers.push_back(std::move(layer));
    return layers;
}

void LayerListController::layerRowDidChange(const Layer& layer) {
    model_.layerDidChange(layer);
}

bool LayerListController::selectionDidChange(const Layers& selected) {
    // Returns false and leaves the compositor's selection alone when this list takes no selection
    // or has no compositor.
    if (!takesSelection() || !compositor_)
        return false;
    compositor_->setSelectedLayers(selected);
    return true;
}

// --- State of a layer ---

bool LayerListController::isOverlay(const Layer& layer) const {
    return !layer.slide();
}

bool LayerListController::isShown(const Layer& layer) const {
    // A base layer is shown when it is its slide's base layer for the previewed player.
    if (auto slide = layer.slide())
        return slide->baseLayerForPlayer(playerID()).get() == &layer;
    auto current = currentSlide();
    // An overlay is shown only when its visibleOn map has a true entry for the current slide; with
    // no slide or no map, it is hidden.
    if (!current || !layer.state().visibleOn)
        return false;
    auto entry = layer.state().visibleOn->find(current->identifier());
    return entry != layer.state().visibleOn->end() && entry->second;
}

std::optional<bool> LayerListController::toggleState(const Layer& layer) const {
    // For a base layer the slide decides, across all the previewed players; for an overlay the
    // toggle is simply whether it is shown.
    if (auto slide = layer.slide())
        return slide->isSelectedBaseLayer(layer, previewedPlayers(compositor_.get()));
    return isShown(layer);
}

// --- Commands ---

CommandState LayerListController::validate(LayerListCommand command, const Layers& actedOn) const {
    switch (command) {
    case LayerListCommand::deleteLayers:
        return {.enabled = !actedOn.empty()};
    case LayerListCommand::toggleVisibility: {
        // The first acted-on layer sets the title and the check for all: a base layer reads "Use
        // as Base Layer" and is checked when already shown; an overlay reads "Hide Overlay" when
        // shown and "Show Overlay" otherwise.
        CommandState state{.enabled = !actedOn.empty(), .checked = false, .title = "Show Overlay"};
        if (actedOn.empty())
            return state;
        const Layer& first = *actedOn.front();
        if (!isOverlay(first)) {
            state.title = "Use as Base Layer";
            state.checked = isShown(first);
        } else if (isShown(first)) {
            state.title = "Hide Overlay";
        }
        return state;
    }
    default:
        return {};
    }
}

void LayerListController::toggleVisibility(const Layers& actedOn) {
    if (actedOn.empty())
        return;
    auto slide = currentSlide();
    // The first layer decides the direction: if it was hidden, every overlay is shown on the
    // current slide and every base layer is selected in turn for the previewed player; if it was
    // shown, overlays are hidden and base layers are left as they are.
    const bool wasShown = isShown(*actedOn.front());
    for (const auto& layer : actedOn) {
        if (isOverlay(*layer)) {
            if (slide)
                layer->setVisible(!wasShown, slide->identifier());
        } else if (!wasShown) {
            // Base layers are only ever selected here, never unselected.
            layer->slide()->selectBaseLayer(*layer, playerID());
        }
    }
}

void LayerListController::setCellVisibility(const std::shared_ptr<Layer>& layer, bool on) {
    if (!layer)
        return;
    if (auto slide = layer->slide()) {
        // For a base layer only switching on acts, selecting it for the previewed player.
        if (on)
            slide->selectBaseLayer(*layer, playerID());
    } else if (auto current = currentSlide()) {
        // An overlay's visibility is set for the current slide only; without a current slide,
        // nothing changes.
        layer->setVisible(on, current->identifier());
    }
    // A switch the model refused (a shown base layer switched off) shows the model's state again.
    model_.layerDidChange(*layer);
}

std::optional<std::size_t> LayerListController::positionIn(const Layers& list, const Layer& layer) const {
    // Matched by address, so another object with equal state is not a match.
    auto found =
        std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.get() == &layer; });
    return found == list.end() ? std::nullopt : std::optional(std::size_t(found - list.begin()));
}

std::optional<std::shared_ptr<Layer>> LayerListController::removeLayer(const Layer& layer,
                                                                       UndoManager* undo) {
    auto slide = layer.slide();
    // The layer's own list: its slide's base layers, or the composition's overlays when it has no
    // slide.
    const Layers before = slide ? layerList(slide->baseLayers()) : layerList(composition()->overlayLayers());
    // A layer no longer listed where it claims to be is left alone: never remove another one.
    auto position = positionIn(before, layer);
    if (!position)
        return std::nullopt;
    if (slide) {
        slide->removeBaseLayer(*position, undo);
        // The model's base rows show only the current slide, so removing a base layer from another
        // slide leaves the rows alone.
        if (slide == model_.slide())
            model_.removeLayerRow(LayerSection::base, *position);
    } else {
        composition()->removeOverlayLayer(*position, undo);
        model_.removeLayerRow(LayerSection::overlay, *position);
    }
    const Layers after = slide ? layerList(slide->baseLayers()) : layerList(composition()->overlayLayers());
    // An emptied list answers a null layer, which clears the selection; nullopt instead means
    // nothing was removed.
    if (after.empty())
        return std::shared_ptr<Layer>();
    // The follow-up is the layer now at the removed position, or else the new last one: removing
    // index 2 of 3 layers leaves 2 and returns the one at index 1.
    return after[std::min(*position, after.size() - 1)];
}

void LayerListController::deleteLayers(const Layers& actedOn) {
    if (actedOn.empty())
        return;
    auto undo = undoManager();
    std::optional<std::shared_ptr<Layer>> followUp;
    editRowByRow([&] {
        // Removal runs from the last acted-on layer backwards, so the follow-up kept is that of
        // the first acted-on layer that could be removed.
        for (auto layer = actedOn.rbegin(); layer != actedOn.rend(); ++layer)
            if (auto next = removeLayer(**layer, undo.get()))
                followUp = std::move(next);
    });
    // The selection changes only when some layer was removed; a null follow-up clears it.
    if (compositor_ && followUp)
        compositor_->setSelectedLayers(*followUp ? Layers{*followUp} : Layers{});
}

void LayerListController::shuffleBaseSelection(std::mt19937& random) {
    auto slide = currentSlide();
    auto item = compositor_ ? compositor_->player() : nullptr;
    if (!slide || !item)
        return;
    std::vector<std::shared_ptr<Player>> players;
    // The screens to shuffle are the group's players when the item sits in a group, and otherwise
    // the item's own children.
    if (auto group = std::dynamic_pointer_cast<PlayerGroup>(item->parent()))
        players = group->players();
    else
        players.assign(item->children().begin(), item->children().end());
    const Layers bases = layerList(slide->baseLayers());
    if (bases.empty())
        return;
    // Each player draws a base layer from a shuffled pool that refills when empty: with 3 bases
    // and 5 players, the first 3 get distinct layers and the other 2 draw from a fresh shuffle. A
    // player already on its drawn layer is not reselected.
    performSceneChange(*composition(), [&] {
        Layers pool;
        for (const auto& player : players) {
            if (pool.empty()) {
                pool = bases;
                std::shuffle(pool.begin(), pool.end(), random);
            }
            auto layer = std::move(pool.back());
            pool.pop_back();
            if (slide->baseLayerForPlayer(player->identifier()) != layer)
                slide->selectBaseLayer(*layer, player->identifier());
        }
    });
}

// --- Adding ---

LayerPlace LayerListController::insertionPoint(LayerSection section,
                                               const std::shared_ptr<Layer>& selectedRowLayer) const {
    const Layers overlays = layerList(composition()->overlayLayers());
    // Without a selected row, a new layer goes to the top of its section.
    if (!selectedRowLayer)
        return {section, 0};
    if (isOverlay(*selectedRowLayer)) {
        // A selected overlay says nothing about base layers, so a new base layer goes to the top,
        // while a new overlay lands just below the selection.
        if (section == LayerSection::base)
            return {section, 0};
        auto position = positionIn(overlays, *selectedRowLayer);
        // A selected layer no longer in the list puts the new one at the end.
        return {section, position ? *position + 1 : overlays.size()};
    }
    // A selected base layer puts a new overlay at the end of the overlays, and a new base layer
    // just below it in that layer's own slide.
    if (section == LayerSection::overlay)
        return {section, overlays.size()};
    const Layers bases = layerList(selectedRowLayer->slide()->baseLayers());
    auto position = positionIn(bases, *selectedRowLayer);
    return {section, position ? *position + 1 : bases.size()};
}

std::shared_ptr<Layer> LayerListController::addLayer(LayerState state, LayerPlace place) {
    return landLayer(std::move(state), place, true);
}

std::shared_ptr<Layer> LayerListController::landLayer(LayerState state, LayerPlace place, bool takeScreens) {
    auto slide = currentSlide();
    // A base layer needs a slide; without one, nothing is added.
    if (place.section == LayerSection::base && !slide)
        return nullptr;
    auto undo = namedUndoStep(addLayerActionName);
    // Every added layer fills the space, whatever layout the given state had.
    state.layout = LayerLayout::fillSpace;
    const std::string identifier = randomIdentifier(newItemIdentifierLength);
    std::shared_ptr<Layer> layer;
    if (place.section == LayerSection::overlay) {
        // An index past the end is clamped, so the layer is appended.
        const std::size_t index = std::min(place.index, composition()->overlayLayers().size());
        if (!composition()->insertOverlayLayer(identifier, state, index, undo.get()))
            return nullptr;
        layer = composition()->overlayLayers().at(identifier);
        // Only a landing that takes the screens makes the new overlay visible on the current
        // slide.
        if (slide && takeScreens)
            layer->setVisible(true, slide->identifier());
    } else {
        const std::size_t index = std::min(place.index, slide->baseLayers().size());
        // What each screen of the group shows of the slide: a screen without a choice shows the
        // first base layer, which a layer landing on top would replace.
        const auto screens = groupScreens(compositor_.get());
        std::vector<std::shared_ptr<Layer>> shown;
        for (const auto& screen : screens)
            shown.push_back(slide->baseLayerForPlayer(screen));
        layer = slide->insertBaseLayer(identifier, state, index, undo.get());
        if (!layer)
            return nullptr;
        if (takeScreens) {
            // A landing that takes the screens shows the new layer on the previewed player's
            // screen.
            slide->selectBaseLayer(*layer, playerID());
        } else {
            // The group's own choice first: choosing it drops the screens' own choices.
            for (std::size_t each = 0; each < screens.size(); ++each)
                if (shown[each] && slide->baseLayerForPlayer(screens[each]) != shown[each])
                    slide->selectBaseLayer(*shown[each], screens[each]);
        }
    }
    // A landing that does not take the screens leaves the editing selection alone, but the loading
    // state is updated either way.
    if (compositor_) {
        if (takeScreens)
            compositor_->setSelectedLayers({layer});
        compositor_->updateLoadingState();
    }
    return layer;
}

LandingPlace LayerListController::landingPlace(LayerPlace place) const {
    // Remembers the rows above the drop in the section's current list; base places without a slide
    // remember no rows and land at the top.
    if (place.section == LayerSection::overlay)
        return LandingPlace::at(composition()->overlayLayers(), place.index);
    auto slide = currentSlide();
    return slide ? LandingPlace::at(slide->baseLayers(), place.index) : LandingPlace();
}

// Resolved against the lists as they are at the landing, not as they were at the drop.
std::size_t LayerListController::landingIndex(LayerSection section, const LandingPlace& place) const {
    if (section == LayerSection::overlay)
        return place.indexIn(composition()->overlayLayers());
    auto slide = currentSlide();
    return slide ? place.indexIn(slide->baseLayers()) : 0;
}

std::shared_ptr<const void> LayerListController::shownPart() const {
    // The current slide when there is one, otherwise the composition, as an untyped shared
    // pointer.
    if (auto slide = currentSlide())
        return slide;
    return composition();
}

LayerImportResult LayerListController::importFiles(const std::vector<std::filesystem::path>& files,
                                                   LayerPlace place) {
    // No import into the base section without a slide; an empty result is returned.
    if (place.section == LayerSection::base && !currentSlide())
        return {};
    // Each landing's result is added to the shared answer, which is returned from here.
    auto answer = answerTo(importDidEnd);
    importEachFile(
        files,
        [this, answer, section = place.section,
         landing = landingPlace(place)](const ImportedMediaFile& file, std::size_t offset, bool quiet) {
            // Each file lands `offset` places below where the first one does, so a batch keeps its
            // order.
            LayerState state{
                .name = file.name, .kind = layerKindForMediaName(file.media), .media = file.media};
            answer->add(
                landLayer(std::move(state), {section, landingIndex(section, landing) + offset}, quiet));
        },
        endOf(answer));
    return answer->answer();
}

LayerImportResult LayerListController::addChosenSource(const SlideData_v1& record, LayerPlace place) {
    if (place.section == LayerSection::base && !currentSlide())
        return {};
    auto answer = answerTo(importDidEnd);
    importChosenSource(
        record,
        [this, answer, section = place.section, landing = landingPlace(place)](const SlideData_v1& chosen,
                                                                               bool quiet) {
            // A chosen source lands as one layer at the remembered place.
            answer->add(landLayer(LayerState::fromSlideDataV1(chosen),
                                  {section, landingIndex(section, landing)}, quiet));
        },
        endOf(answer));
    return answer->answer();
}

LayerState LayerListController::blankLayerState() {
    return LayerState{.name = "Blank", .kind = LayerKind::blank};
}

LayerState LayerListController::captureLayerState() {
    // "F": the front camera, as capture sources name it.
    return LayerState{.name = "Camera", .kind = LayerKind::videoCapture, .media = "F"};
}

} // namespace tandrel
