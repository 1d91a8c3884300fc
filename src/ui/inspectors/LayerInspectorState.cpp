/*
 * Builds what the layer inspector shows from a selection: the pop-up menus whose tags the state
 * selects, each layer kind's display name, the canvas the box fields measure, and the tests that
 * tell which sections differ from their defaults. layerInspectorState reads the first selected
 * layer once and fills the state's fields from that layer's getters. It computes only the
 * inherited fill-mode item when no layer is selected, and leaves every other field at the struct's
 * default. Nothing is kept between calls, so each call reflects the model as it stands at that
 * moment.
 */
#include "ui/inspectors/LayerInspectorState.h"

#include "engine/capture/CaptureSource.h"
#include "model/Layer.h"
#include "model/PlayerItem.h"
#include "ui/editing/LayerSettingSetters.h"
#include "ui/lists/LayerCellState.h"

#include <cmath>

namespace tandrel {

const std::shared_ptr<Layer>& LayerInspectorSelection::firstLayer() const {
    // A function-local static empty pointer lets the method return a reference even for an empty
    // selection; there is no temporary whose reference would dangle.
    static const std::shared_ptr<Layer> none;
    return layers.empty() ? none : layers.front();
}

PopUpMenu layerLayoutMenu() {
    return {{.tag = 0, .title = "Fill Space"}, {.tag = 1, .title = "Box"}, {.tag = 2, .title = "Corners"}};
}

PopUpMenu fillModeMenu() {
    return {{.tag = inheritTag, .title = "Inherited"},
            {.tag = 0, .title = "Aspect Fit"},
            {.tag = 1, .title = "Aspect Fill"},
            {.tag = 2, .title = "Stretch"}};
}

// Tags run from 1 to 8, and no item carries 0.
PopUpMenu orientationMenu() {
    return {{.tag = 1, .title = "Up"},
            {.tag = 2, .title = "Up Mirrored"},
            {.tag = 3, .title = "Down"},
            {.tag = 4, .title = "Down Mirrored"},
            {.tag = 5, .title = "Left Mirrored"},
            {.tag = 6, .title = "Right"},
            {.tag = 7, .title = "Right Mirrored"},
            {.tag = 8, .title = "Left"}};
}

PopUpMenu transparencyMenu() {
    return {
        {.tag = 0, .title = "None"}, {.tag = 1, .title = "Green Screen"}, {.tag = 2, .title = "Blue Screen"}};
}

PopUpMenu blurTypeMenu() {
    // "None" carries tag -2, set apart from Lens and Fog at 0 and 1; the player actions'
    // chooseBlurType reads -2 the same way.
    return {{.tag = -2, .title = "None"}, {.tag = 0, .title = "Lens"}, {.tag = 1, .title = "Fog"}};
}

PopUpMenu captureInputMenu() {
    return {{.tag = 0, .title = "Front Camera"},
            {.tag = 1, .title = "Back Camera"},
            {.tag = 2, .title = "External"}};
}

std::string_view layerKindDisplayName(LayerKind kind) {
    switch (kind) {
    case LayerKind::videoFile:
        return "Video";
    case LayerKind::videoStream:
        return "Video Stream";
    case LayerKind::videoNDI:
        return "Video NDI";
    case LayerKind::videoCapture:
        return "Video Capture";
    case LayerKind::imageFile:
        return "Image";
    case LayerKind::blank:
        return "Blank";
    case LayerKind::info:
        return "Info";
    }
    // Reached only when kind holds a value outside the listed enumerators; such a value is named
    // as a blank layer.
    return "Blank";
}

// Without a player, a 1 x 1 canvas means the box fields show fractions of the canvas.
CanvasSize layerInspectorCanvasSize(const PlayerItem* player) {
    if (!player)
        return {1, 1};
    const PlayerItem::Size size = player->canvasSize();
    const PlayerMargin margins = player->effectiveMargins().value_or(PlayerMargin{});
    // Example: a 1920 x 1080 canvas with left 0.1, right 0.05 and no top or bottom margin gives
    // ceil(0.85 * 1920) = 1632 by 1080. With no effective margins, the zero margins give the whole
    // canvas.
    return {std::ceil((1 - (margins.left + margins.right)) * size.width),
            std::ceil((1 - (margins.bottom + margins.top)) * size.height)};
}

FillMode inheritedFillMode(const PlayerItem* player) {
    return player ? player->effectiveFillMode() : FillMode::aspectFit;
}

bool isLayerContentModified(const Layer* layer) {
    // Content counts as modified when the layout is not fill space, when the fill mode holds an
    // own value instead of inheriting, or when the orientation is not 1.
    return layer && (layer->layout() != LayerLayout::fillSpace || layer->fillMode().value.has_value() ||
                     layer->orientation() != 1);
}

bool isLayerBehaviorModified(const Layer* layer) {
    if (!layer)
        return false;
    if (layer->kind() == LayerKind::videoNDI)
        return layer->proximityBlackout();
    return layer->keepStreamAlive() || layer->proximityBlackout();
}

bool isLayerBlendingModified(const Layer* layer) {
    return layer && (layer->blend() != LayerBlending::normal ||
                     layer->transparent() != LayerTransparency::normal || layer->alpha() != 1);
}

namespace {

// The order matches the state's colorIntensity array, so the two compare and copy element by
// element.
std::array<double, 6> colorIntensityOf(const Layer& layer) {
    return {layer.temp(),       layer.tint(),     layer.saturation(),
            layer.brightness(), layer.contrast(), layer.vibrance()};
}

int captureInputIndex(const Layer& layer) {
    // A layer without media is parsed as an empty string. No device type gives -1, which the state
    // shows as no input chosen; otherwise the enum's integer is used as the input pop-up's index.
    const auto type = CaptureParams::parse(layer.media().value_or("")).deviceType;
    return type ? int(*type) : -1;
}

} // namespace

bool isLayerColorIntensityModified(const Layer* layer) {
    // Compares with a default-built state's values {0, 0, 1, 0, 1, 0}, so the neutral values are
    // written down in one place only.
    return layer && colorIntensityOf(*layer) != LayerInspectorState{}.colorIntensity;
}

LayerInspectorState layerInspectorState(const LayerInspectorSelection& selection) {
    LayerInspectorState state;
    const PopUpMenu fillModes = fillModeMenu();
    // Worked out before the layer check, so the fill-mode pop-up can show what "Inherited" would
    // resolve to even with no layer selected.
    state.inheritedFillModeItem =
        fallbackItem(fillModes, int(inheritedFillMode(selection.player.get())), FallbackKind::inherited);
    const Layer* layer = selection.firstLayer().get();
    if (!layer)
        return state;

    const LayerKind kind = layer->kind();
    state.iconSymbol = std::string(layerKindSymbolName(kind));
    state.showsLayer = layer->composition() != nullptr;
    state.name = layer->name();
    state.nameEnabled = true;
    state.details = layer->media().value_or("");
    state.kind = std::string(layerKindDisplayName(kind));
    state.identifier = layer->identifier();
    state.inputRowShown = kind == LayerKind::videoCapture;
    if (state.inputRowShown)
        state.inputIndex = captureInputIndex(*layer);
    state.loopOn = layer->loop();

    state.contentActive = isLayerContentModified(layer);
    const LayerLayout layout = layer->layout();
    state.layoutTag = int(layout);
    // One canvas serves both boxes, so the fields measure the area inside the player's margins.
    const CanvasSize canvas = layerInspectorCanvasSize(selection.player.get());
    state.rectBox = layer->rectBox().canvasFrame(canvas);
    state.rectBoxShown = layout == LayerLayout::rectBox;
    state.skewBox = layer->skewBox().scaledPoints(canvas);
    state.skewBoxShown = layout == LayerLayout::skewBox;
    // The corners layout hides the fill-mode row; the other two layouts show it.
    state.fillModeRowShown = layout != LayerLayout::skewBox;
    state.fillModeTag = layer->fillMode().rawValue();
    state.orientationTag = layer->orientation();

    state.behaviorsActive = isLayerBehaviorModified(layer);
    state.keepStreamAliveRowShown = kind == LayerKind::videoNDI;
    state.keepStreamAliveOn = layer->keepStreamAlive();
    // Blacking out when someone comes near is offered for base layers only.
    state.proximityBlackoutRowShown = layer->slide() != nullptr;
    state.proximityBlackoutOn = layer->proximityBlackout();

    state.playbackShown = kind == LayerKind::videoFile;
    // When isTrimmed gives no answer, the section counts as not trimmed.
    state.playbackActive = isTrimmed(layer).value_or(false);
    state.trimTimeIn = layer->inTimeTrim();
    state.trimTimeOut = layer->outTimeTrim();
    state.trimTimeInOn = layer->inTimeTrim() != 0;
    state.trimTimeOutOn = layer->outTimeTrim() != 0;

    state.blendingActive = isLayerBlendingModified(layer);
    state.blendingTag = int(layer->blend());
    state.transparencyTag = int(layer->transparent());
    state.opacity = layer->alpha();

    state.colorIntensityActive = isLayerColorIntensityModified(layer);
    state.colorIntensity = colorIntensityOf(*layer);

    state.gamma = layer->gamma();
    // gamma was set on the line above, so the dereference always finds a value.
    state.gammaActive = *state.gamma != GammaCurve::identity();
    state.gammaEnabled = true;

    state.videoDelay = double(layer->videoDelay());
    state.timingActive = layer->videoDelay() != 0;

    state.blurRadius = layer->blurRadius();
    state.blurActive = state.blurRadius != 0;
    state.blurTypeTag = rawValue(layer->blurType());
    state.blurBorderIndex = int(layer->blurBorder());
    // The blur controls show for every type except the explicit none.
    state.blurControlsShown = layer->blurType() != BlurType::no;
    return state;
}

} // namespace tandrel
