/*
 * Defines the table of layer properties that setLayerValue reads and writes, plus the undo lookup
 * it relies on. Most properties come from `stored`, which binds one optional field of the pending
 * LayerState to the Layer getter that reads it. Media, orientation and per-player visibility are
 * written by hand and have no `kept`. registerLayerUndo captures only the layer's identifier, and
 * layerWithIdentifier resolves it again when the undo runs, so the undo reaches whichever layer
 * then carries that identifier.
 */
#include "ui/editing/LayerSettingSetters.h"

#include "model/Composition.h"
#include "model/Slide.h"
#include "model/foundation/UndoManager.h"
#include "model/records/OrientationStorage.h"

namespace tandrel {
namespace {

// A property stored in one field of the record.
template <class T, std::optional<T> LayerState::*field, T (Layer::*reader)() const>
LayerProperty<T> stored() {
    // `read` goes through the Layer getter. `write` sets only this optional field of the change.
    // `kept` prefers the field in layer.state() and calls the getter only while that field is
    // unset.
    return {
        .read = [](const Layer& layer) { return (layer.*reader)(); },
        .write = [](LayerState& change, const T& value) { change.*field = value; },
        .kept = [](const Layer& layer) { return (layer.state().*field).value_or((layer.*reader)()); },
    };
}

} // namespace

namespace layerProperties {
const LayerProperty<std::string> name = stored<std::string, &LayerState::name, &Layer::name>();
const LayerProperty<LayerLayout> layout = stored<LayerLayout, &LayerState::layout, &Layer::layout>();
const LayerProperty<LayerRect> rectBox = stored<LayerRect, &LayerState::rectBox, &Layer::rectBox>();
const LayerProperty<LayerPlane> skewBox = stored<LayerPlane, &LayerState::skewBox, &Layer::skewBox>();
// With no `kept`, keptValue falls back to `read`, so an undo restores what media() answers.
const LayerProperty<std::optional<std::string>> media{
    .read = [](const Layer& layer) { return layer.media(); },
    .write = [](LayerState& change,
                const std::optional<std::string>& value) { change.media = value.value_or(""); },
};
const LayerProperty<Inheritable<FillMode>> fillMode =
    stored<Inheritable<FillMode>, &LayerState::fillMode, &Layer::fillMode>();
// The int is not stored as such: it becomes orientation options. There is no `kept`, so an undo
// restores orientation() as read.
const LayerProperty<int> orientation{
    .read = [](const Layer& layer) { return layer.orientation(); },
    .write =
        [](LayerState& change, const int& value) {
            // Example: 6 is written as orientationOptions(ImageOrientation(6)). Values 0 or 9 fail
            // the check and leave the change's orient as it was, while setLayerValue has already
            // registered its undo.
            if (value >= 1 && value <= 8)
                change.orient = orientationOptions(ImageOrientation(value));
        },
};
const LayerProperty<LayerBlending> blend = stored<LayerBlending, &LayerState::blend, &Layer::blend>();
const LayerProperty<double> alpha = stored<double, &LayerState::alpha, &Layer::alpha>();
const LayerProperty<LayerTransparency> transparent =
    stored<LayerTransparency, &LayerState::transparent, &Layer::transparent>();
const LayerProperty<BlurType> blurType = stored<BlurType, &LayerState::blurType, &Layer::blurType>();
const LayerProperty<BlurBorder> blurBorder =
    stored<BlurBorder, &LayerState::blurBorder, &Layer::blurBorder>();
const LayerProperty<double> blurRadius = stored<double, &LayerState::blurRadius, &Layer::blurRadius>();
const LayerProperty<double> temp = stored<double, &LayerState::temp, &Layer::temp>();
const LayerProperty<double> tint = stored<double, &LayerState::tint, &Layer::tint>();
const LayerProperty<double> saturation = stored<double, &LayerState::saturation, &Layer::saturation>();
const LayerProperty<double> brightness = stored<double, &LayerState::brightness, &Layer::brightness>();
const LayerProperty<double> contrast = stored<double, &LayerState::contrast, &Layer::contrast>();
const LayerProperty<double> vibrance = stored<double, &LayerState::vibrance, &Layer::vibrance>();
const LayerProperty<GammaCurve> gamma = stored<GammaCurve, &LayerState::gamma, &Layer::gamma>();
const LayerProperty<std::int64_t> videoDelay =
    stored<std::int64_t, &LayerState::videoDelay, &Layer::videoDelay>();
const LayerProperty<LayerPlaybackDirection> play =
    stored<LayerPlaybackDirection, &LayerState::play, &Layer::play>();
const LayerProperty<float> rate = stored<float, &LayerState::rate, &Layer::rate>();
const LayerProperty<float> volume = stored<float, &LayerState::volume, &Layer::volume>();
const LayerProperty<LayerEnding> end = stored<LayerEnding, &LayerState::end, &Layer::end>();
const LayerProperty<LayerHiding> hide = stored<LayerHiding, &LayerState::hide, &Layer::hide>();
const LayerProperty<double> inTimeTrim = stored<double, &LayerState::inTimeTrim, &Layer::inTimeTrim>();
const LayerProperty<double> outTimeTrim = stored<double, &LayerState::outTimeTrim, &Layer::outTimeTrim>();
const LayerProperty<bool> keepStreamAlive =
    stored<bool, &LayerState::keepStreamAlive, &Layer::keepStreamAlive>();
const LayerProperty<bool> proximityBlackout =
    stored<bool, &LayerState::proximityBlackout, &Layer::proximityBlackout>();
} // namespace layerProperties

// The player identifier is captured by value in both lambdas, so the property does not depend on
// the argument's lifetime. There is no `kept`, so an undo restores isVisible as read.
LayerProperty<bool> visibilityOn(std::string playerIdentifier) {
    return {
        .read = [playerIdentifier](const Layer& layer) { return layer.isVisible(playerIdentifier); },
        .write =
            [playerIdentifier](LayerState& change, const bool& visible) {
                // The map is created on the first write. Later writes in the same change add or
                // replace only this player's entry and keep the other players' entries.
                if (!change.visibleOn)
                    change.visibleOn.emplace();
                change.visibleOn->insert_or_assign(playerIdentifier, visible);
            },
    };
}

// Without a composition, or without its document undo manager, nothing is registered and the
// action name is not set either.
void registerLayerUndo(Layer& layer, std::string_view actionName, std::function<void(Layer&)> restore) {
    auto composition = layer.composition();
    auto undoManager = composition ? composition->documentUndoManager() : nullptr;
    if (!undoManager)
        return;
    // An empty name leaves the current step's name untouched; the restore inside setLayerValue
    // relies on this by passing {}.
    if (!actionName.empty())
        undoManager->setActionName(std::string(actionName));
    composition->registerDocumentUndo(
        [identifier = layer.identifier(), restore = std::move(restore)](Composition& owner, UndoManager&) {
            if (auto found = layerWithIdentifier(owner, identifier))
                restore(*found);
        });
}

// Overlays are found by key. Base layers are searched slide by slide in slides() order, and the
// first match wins. The result is null when nothing matches.
std::shared_ptr<Layer> layerWithIdentifier(const Composition& composition, const std::string& identifier) {
    if (auto overlay = composition.overlayLayers().find(identifier);
        overlay != composition.overlayLayers().end())
        return overlay->second;
    for (const auto& slide : composition.slides())
        if (auto base = slide->baseLayer(identifier))
            return base;
    return nullptr;
}

// Example: an in point of 0 and an out point of 2.5 gives true; both at 0 gives false; a null
// layer gives nullopt.
std::optional<bool> isTrimmed(const Layer* layer) {
    if (!layer)
        return std::nullopt;
    return layer->inTimeTrim() != 0 || layer->outTimeTrim() != 0;
}

} // namespace tandrel
