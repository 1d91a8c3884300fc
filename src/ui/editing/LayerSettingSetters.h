#pragma once

// The writes every layer edit goes through. A setter registers the undo on the document's undo
// manager, then writes the value into the layer's pending change, which the composition applies
// and announces. The undo keeps the layer's identifier, not the layer: it runs on the owning
// group's composition, finds the layer there again (overlays first, then the slides' base layers)
// and restores the old value through the same setter, which registers the redo; it does nothing
// while no layer has that identifier. A layer of a composition without document is written without
// undo. A non-empty `actionName` names the undo step. Main thread only.

#include "model/Layer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tandrel {

class Composition;

// One settable property of any layer: what it reads (the unset default included) and how a value
// is written into a pending change.
template <class T> struct LayerProperty {
    std::function<T(const Layer&)> read;
    std::function<void(LayerState&, const T&)> write;
    // What an undo puts back: the stored value as it is stored, the value read while unset. A
    // stored value the reading mends (a negative rate, a volume above 1) is thus not lost. Empty:
    // what `read` answers.
    std::function<T(const Layer&)> kept = {};

    T keptValue(const Layer& layer) const { return kept ? kept(layer) : read(layer); }
};

namespace layerProperties {
extern const LayerProperty<std::string> name;
extern const LayerProperty<LayerLayout> layout;
extern const LayerProperty<LayerRect> rectBox;
extern const LayerProperty<LayerPlane> skewBox;
// Writing none stores the empty text.
extern const LayerProperty<std::optional<std::string>> media;
extern const LayerProperty<Inheritable<FillMode>> fillMode;
// The image orientation 1 to 8; any other value writes nothing.
extern const LayerProperty<int> orientation;
extern const LayerProperty<LayerBlending> blend;
extern const LayerProperty<double> alpha;
extern const LayerProperty<LayerTransparency> transparent;
extern const LayerProperty<BlurType> blurType;
extern const LayerProperty<BlurBorder> blurBorder;
extern const LayerProperty<double> blurRadius;
extern const LayerProperty<double> temp;
extern const LayerProperty<double> tint;
extern const LayerProperty<double> saturation;
extern const LayerProperty<double> brightness;
extern const LayerProperty<double> contrast;
extern const LayerProperty<double> vibrance;
extern const LayerProperty<GammaCurve> gamma;
extern const LayerProperty<std::int64_t> videoDelay;
extern const LayerProperty<LayerPlaybackDirection> play;
extern const LayerProperty<float> rate;
extern const LayerProperty<float> volume;
extern const LayerProperty<LayerEnding> end;
extern const LayerProperty<LayerHiding> hide;
extern const LayerProperty<double> inTimeTrim;
extern const LayerProperty<double> outTimeTrim;
extern const LayerProperty<bool> keepStreamAlive;
extern const LayerProperty<bool> proximityBlackout;
} // namespace layerProperties

// Whether the layer shows on one player.
LayerProperty<bool> visibilityOn(std::string playerIdentifier);

// Registers `restore` to run, at undo, on the layer of the owning group's composition that then
// has `layer`'s identifier.
void registerLayerUndo(Layer& layer, std::string_view actionName, std::function<void(Layer&)> restore);

template <class T>
void setLayerValue(Layer& layer, const LayerProperty<T>& property, const T& value,
                   std::string_view actionName) {
    registerLayerUndo(layer, actionName, [property, old = property.keptValue(layer)](Layer& found) {
        setLayerValue(found, property, old, {});
    });
    layer.modifyNew([&](LayerState& change) { property.write(change, value); });
}

// The composition's overlay layers in order, then each slide's base layers: the first with
// `identifier`.
std::shared_ptr<Layer> layerWithIdentifier(const Composition& composition, const std::string& identifier);

// None without layer; whether the layer has a non-zero in or out point.
std::optional<bool> isTrimmed(const Layer* layer);

} // namespace tandrel
