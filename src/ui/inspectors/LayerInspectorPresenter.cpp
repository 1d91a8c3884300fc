/*
 * Turns the inspector's control events into layer edits through setLayerValue and builds the
 * pop-ups' previews. Each action acts on the first layer of the selection, read through the
 * selection callback at the moment of the call, and does nothing when there is none. Tags from
 * pop-ups are mapped back to enum cases through EnumCoding. Trim actions work with the playback
 * position, when there is one, so the playhead stays on the same media frame.
 */
#include "ui/inspectors/LayerInspectorPresenter.h"

#include "model/Layer.h"
#include "model/foundation/CoalescingTask.h"
#include "ui/editing/LayerSettingSetters.h"
#include "ui/inspectors/LayerPlaybackPosition.h"

#include <cmath>
#include <limits>

namespace tandrel {
namespace {

// A linear search over the enum's coded cases; the first case whose raw value equals the tag wins,
// and no match gives nullopt.
template <class Enum> std::optional<Enum> enumCaseForTag(int tag) {
    for (const auto& [value, raw] : EnumCoding<Enum>::cases)
        if (raw == tag)
            return value;
    return std::nullopt;
}

const LayerProperty<double>& colorIntensityProperty(ColorSetting which) {
    switch (which) {
    case ColorSetting::temperature:
        return layerProperties::temp;
    case ColorSetting::tint:
        return layerProperties::tint;
    case ColorSetting::saturation:
        return layerProperties::saturation;
    case ColorSetting::brightness:
        return layerProperties::brightness;
    case ColorSetting::contrast:
        return layerProperties::contrast;
    case ColorSetting::vibrance:
        return layerProperties::vibrance;
    }
    // Reached only for a value outside the listed cases, which then falls back to temperature.
    return layerProperties::temp;
}

} // namespace

std::optional<LayerLayout> LayerInspectorPresenter::layoutForTag(int tag) {
    return enumCaseForTag<LayerLayout>(tag);
}

// An unknown tag gives an empty Inheritable, meaning the fill mode is inherited, not refused.
Inheritable<FillMode> LayerInspectorPresenter::fillModeForTag(int tag) {
    return {enumCaseForTag<FillMode>(tag)};
}

// Only tags 1 to 8 are orientations; anything else, 0 included, gives nullopt.
std::optional<int> LayerInspectorPresenter::orientationForTag(int tag) {
    if (tag < 1 || tag > 8)
        return std::nullopt;
    return tag;
}

std::optional<LayerBlending> LayerInspectorPresenter::blendingForTag(int tag) {
    return enumCaseForTag<LayerBlending>(tag);
}

std::optional<LayerTransparency> LayerInspectorPresenter::transparencyForTag(int tag) {
    return enumCaseForTag<LayerTransparency>(tag);
}

std::optional<BlurType> LayerInspectorPresenter::blurTypeForTag(int tag) {
    return enumCaseForTag<BlurType>(tag);
}

// A preview writes with no action name, and takes its undo manager and scene from the selection
// each time it runs.
template <class Value, class Property, class Mapping>
LayerInspectorPresenter::Preview<Value> LayerInspectorPresenter::makePreview(const Property& property,
                                                                             Mapping mapping) {
    return Preview<Value>({
        .target = [this] { return firstLayer(); },
        .read = property.read,
        .write = [&property](Layer& layer, const Value& value) { setLayerValue(layer, property, value, {}); },
        .mapping = [mapping](int tag) -> std::optional<Value> { return mapping(tag); },
        .undoManager = [this] { return selection_().undoManager; },
        .scene = [this] { return selection_().scene; },
    });
}

// The previews are built after selection_ and position_, as their declaration order requires,
// since makePreview's lambdas reach selection_ through this.
LayerInspectorPresenter::LayerInspectorPresenter(std::function<LayerInspectorSelection()> selection,
                                                 LayerPlaybackPosition* position)
    : selection_(std::move(selection)), position_(position),
      layoutPreview_(makePreview<LayerLayout>(layerProperties::layout, &layoutForTag)),
      fillModePreview_(makePreview<Inheritable<FillMode>>(layerProperties::fillMode, &fillModeForTag)),
      orientationPreview_(makePreview<int>(layerProperties::orientation, &orientationForTag)),
      blendingPreview_(makePreview<LayerBlending>(layerProperties::blend, &blendingForTag)),
      transparencyPreview_(makePreview<LayerTransparency>(layerProperties::transparent, &transparencyForTag)),
      blurTypePreview_(makePreview<BlurType>(layerProperties::blurType, &blurTypeForTag)) {}

// Index 0 gives "F", 1 "B", 2 "X", and 3 or more "?"; a negative index changes nothing.
void LayerInspectorPresenter::changeInput(int index) {
    static constexpr const char* letters[] = {"F", "B", "X"};
    auto layer = firstLayer();
    if (!layer || index < 0)
        return;
    const std::string media = index < 3 ? letters[index] : "?";
    setLayerValue(*layer, layerProperties::media, std::optional(media), "Change Input");
}

// An unknown tag sets Normal instead of being ignored, unlike the layout and orientation tags.
void LayerInspectorPresenter::changeBlendingMode(int tag) {
    if (auto layer = firstLayer())
        setLayerValue(*layer, layerProperties::blend, blendingForTag(tag).value_or(LayerBlending::normal),
                      "Change Blending Mode");
}

void LayerInspectorPresenter::changeTransparency(int tag) {
    if (auto layer = firstLayer())
        setLayerValue(*layer, layerProperties::transparent,
                      transparencyForTag(tag).value_or(LayerTransparency::normal), "Change Keying");
}

void LayerInspectorPresenter::changeLayout(int tag) {
    auto layer = firstLayer();
    auto layout = layoutForTag(tag);
    if (layer && layout)
        setLayerValue(*layer, layerProperties::layout, *layout, "Change Layout");
}

void LayerInspectorPresenter::changeFillMode(int tag) {
    if (auto layer = firstLayer())
        setLayerValue(*layer, layerProperties::fillMode, fillModeForTag(tag), "Change Fill Mode");
}

void LayerInspectorPresenter::changeOrientation(int tag) {
    auto layer = firstLayer();
    auto orientation = orientationForTag(tag);
    if (layer && orientation)
        setLayerValue(*layer, layerProperties::orientation, *orientation, "Change Orientation");
}

void LayerInspectorPresenter::changeBlurType(int tag) {
    // An unknown tag turns blur off.
    if (auto layer = firstLayer())
        setLayerValue(*layer, layerProperties::blurType, blurTypeForTag(tag).value_or(BlurType::no), {});
}

void LayerInspectorPresenter::changeBlurBorder(int index) {
    auto layer = firstLayer();
    // The segment index is matched against BlurBorder's coded raw values.
    auto border = enumCaseForTag<BlurBorder>(index);
    if (layer && border)
        setLayerValue(*layer, layerProperties::blurBorder, *border, {});
}

void LayerInspectorPresenter::changeOpacity(double value) {
    if (auto layer = firstLayer())
        setLayerValue(*layer, layerProperties::alpha, value, "Change Opacity");
}

void LayerInspectorPresenter::changeColorIntensity(ColorSetting which, double value) {
    if (auto layer = firstLayer())
        setLayerValue(*layer, colorIntensityProperty(which), value, {});
}

// Fractions are dropped toward zero: 1234.9 ms becomes 1234 and -0.7 becomes 0.
void LayerInspectorPresenter::changeVideoDelay(double value) {
    auto layer = firstLayer();
    // Beyond what a 64-bit count holds the conversion is undefined: such a value is refused.
    constexpr double limit = 9.2e18;
    if (!layer || !std::isfinite(value) || std::abs(value) >= limit)
        return;
    setLayerValue(*layer, layerProperties::videoDelay, std::int64_t(std::trunc(value)), {});
}

void LayerInspectorPresenter::changeBlurRadius(double value) {
    if (auto layer = firstLayer())
        setLayerValue(*layer, layerProperties::blurRadius, value, {});
}

// The grid's frame is in canvas units, converted through the player's canvas size into the layer's
// rect.
void LayerInspectorPresenter::editRectBox(std::span<const double> frame) {
    const auto selection = selection_();
    if (auto layer = selection.firstLayer())
        setLayerValue(*layer, layerProperties::rectBox,
                      LayerRect::fromCanvasFrame(frame, layerInspectorCanvasSize(selection.player.get())),
                      "Change Layer Box");
}

void LayerInspectorPresenter::editSkewBox(std::span<const double> points) {
    const auto selection = selection_();
    if (auto layer = selection.firstLayer())
        setLayerValue(*layer, layerProperties::skewBox,
                      LayerPlane::fromScaledPoints(points, layerInspectorCanvasSize(selection.player.get())),
                      "Change Layer Box");
}

// Reads the layer's orientation, applies the given transform to it in place, and writes the result
// back under actionName.
void LayerInspectorPresenter::transformOrientation(void (*transform)(ImageOrientation&),
                                                   std::string_view actionName) {
    auto layer = firstLayer();
    if (!layer)
        return;
    auto orientation = ImageOrientation(layer->orientation());
    transform(orientation);
    setLayerValue(*layer, layerProperties::orientation, intValue(orientation), actionName);
}

void LayerInspectorPresenter::toggleHorizontalMirror() {
    transformOrientation(&mirrorHorizontally, "Horizontal Mirror");
}

void LayerInspectorPresenter::toggleVerticalMirror() {
    transformOrientation(&mirrorVertically, "Vertical Mirror");
}

void LayerInspectorPresenter::toggleRotateLeft() {
    transformOrientation(&rotateLeft, "Rotate Left");
}

void LayerInspectorPresenter::toggleRotateRight() {
    transformOrientation(&rotateRight, "Rotate Right");
}

// Any ending other than loop turns looping on; loop turns it back to showing the last frame.
void LayerInspectorPresenter::toggleLoop() {
    if (auto layer = firstLayer())
        setLayerValue(*layer, layerProperties::end,
                      layer->end() == LayerEnding::loop ? LayerEnding::showLastFrame : LayerEnding::loop, {});
}

void LayerInspectorPresenter::toggleKeepStreamAlive() {
    if (auto layer = firstLayer())
        setLayerValue(*layer, layerProperties::keepStreamAlive, !layer->keepStreamAlive(), {});
}

void LayerInspectorPresenter::toggleProximityBlackout() {
    if (auto layer = firstLayer())
        setLayerValue(*layer, layerProperties::proximityBlackout, !layer->proximityBlackout(), {});
}

void LayerInspectorPresenter::moveTo(const Layer& layer, double seconds) {
    if (position_)
        position_->moveTo(layer, seconds);
}

// Toggles an in trim at the playhead. With no trim and the playhead at 5 s, the trim becomes 5 and
// the playhead moves to 0. With a trim of 5 and the playhead at 2, the trim is cleared and the
// playhead moves to 7.
void LayerInspectorPresenter::trimTimeIn() {
    auto layer = firstLayer();
    if (!layer)
        return;
    const double current = position_ ? position_->currentTime(*layer) : 0;
    const double trim = layer->inTimeTrim();
    if (trim != 0) {
        // Back to the untrimmed start, at the same media position.
        setLayerValue(*layer, layerProperties::inTimeTrim, 0.0, {});
        moveTo(*layer, trim + current);
    } else {
        setLayerValue(*layer, layerProperties::inTimeTrim, current, {});
        moveTo(*layer, 0);
    }
}

// Toggles an out trim. With a 60 s source and the playhead at 45, the trim becomes -15. A playhead
// at or past the end gives 0, and so does the case with no position, where current and duration
// are both 0.
void LayerInspectorPresenter::trimTimeOut() {
    auto layer = firstLayer();
    if (!layer)
        return;
    const double current = position_ ? position_->currentTime(*layer) : 0;
    if (layer->outTimeTrim() != 0) {
        setLayerValue(*layer, layerProperties::outTimeTrim, 0.0, {});
    } else {
        const double duration = position_ ? position_->duration(*layer) : 0;
        // Counted back from the end; a source of unknown length leaves the end where it is.
        const double trim = std::isfinite(duration) ? std::min(0.0, current - duration) : 0.0;
        setLayerValue(*layer, layerProperties::outTimeTrim, trim, {});
    }
    // The playhead goes back to where it was, whichever way the trim changed.
    moveTo(*layer, current);
}

// Clears both trims, keeping the playhead on the same media time: a trim of 3 with the playhead at
// 4 moves it to 7.
void LayerInspectorPresenter::resetTrim() {
    auto layer = firstLayer();
    if (!layer)
        return;
    const double seconds = layer->inTimeTrim() + (position_ ? position_->currentTime(*layer) : 0);
    setLayerValue(*layer, layerProperties::inTimeTrim, 0.0, {});
    setLayerValue(*layer, layerProperties::outTimeTrim, 0.0, {});
    moveTo(*layer, seconds);
}

// Three separate settings, each registered under the same action name.
void LayerInspectorPresenter::resetBlending() {
    auto layer = firstLayer();
    if (!layer)
        return;
    setLayerValue(*layer, layerProperties::alpha, 1.0, "Reset Blending");
    setLayerValue(*layer, layerProperties::blend, LayerBlending::normal, "Reset Blending");
    setLayerValue(*layer, layerProperties::transparent, LayerTransparency::normal, "Reset Blending");
}

// The reset is keyed by the layer, so repeated resets within one compound edit run only once.
void LayerInspectorPresenter::resetFillMode() {
    auto layer = firstLayer();
    if (!layer)
        return;
    // Inside a compound edit the reset runs once, when the edit ends.
    coalesce(layer, [layer] {
        setLayerValue(*layer, layerProperties::layout, LayerLayout::fillSpace, "Reset Fill Mode");
        setLayerValue(*layer, layerProperties::rectBox, LayerRect::defaultValue(), "Reset Fill Mode");
        setLayerValue(*layer, layerProperties::fillMode, Inheritable<FillMode>{}, "Reset Fill Mode");
        setLayerValue(*layer, layerProperties::orientation, intValue(ImageOrientation::up),
                      "Reset Fill Mode");
    });
}

void LayerInspectorPresenter::resetBehaviors() {
    if (auto layer = firstLayer()) {
        setLayerValue(*layer, layerProperties::keepStreamAlive, false, {});
        setLayerValue(*layer, layerProperties::proximityBlackout, false, {});
    }
}

void LayerInspectorPresenter::resetColorIntensity() {
    auto layer = firstLayer();
    if (!layer)
        return;
    // A default-built state supplies the neutral intensity of each setting.
    const LayerInspectorState neutral;
    for (int which = 0; which < colorSettingCount; ++which)
        setLayerValue(*layer, colorIntensityProperty(ColorSetting(which)), neutral.colorIntensity[which], {});
}

void LayerInspectorPresenter::resetVideoDelay() {
    if (auto layer = firstLayer())
        setLayerValue(*layer, layerProperties::videoDelay, std::int64_t(0), {});
}

void LayerInspectorPresenter::resetBlur() {
    if (auto layer = firstLayer()) {
        setLayerValue(*layer, layerProperties::blurRadius, 0.0, {});
        setLayerValue(*layer, layerProperties::blurType, BlurType::no, {});
        setLayerValue(*layer, layerProperties::blurBorder, BlurBorder::stretch, {});
    }
}

void LayerInspectorPresenter::resetCurve() {
    if (auto layer = firstLayer())
        setLayerValue(*layer, layerProperties::gamma, GammaCurve::identity(), {});
}

// An empty text gives back the current name, or "--" with no layer. Any other text is returned as
// typed, even when there is no layer to rename.
std::string LayerInspectorPresenter::rename(const std::string& text) {
    auto layer = firstLayer();
    if (text.empty())
        return layer ? layer->name() : "--";
    if (layer && text != layer->name())
        setLayerValue(*layer, layerProperties::name, text, {});
    return text;
}

void LayerInspectorPresenter::gammaEdited(const GammaCurve& curve) {
    auto layer = firstLayer();
    // An unchanged curve sets nothing.
    if (layer && !(layer->gamma() == curve))
        setLayerValue(*layer, layerProperties::gamma, curve, {});
}

} // namespace tandrel
