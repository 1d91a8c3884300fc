#pragma once
// What the layer inspector shows of the first selected layer: every control's value, title and
// hidden or enabled flag, and which sections differ from their defaults. With several layers
// selected only the first is shown (and edited); without a layer the controls show their empty
// values. Plain C++; main thread only.
#include "model/records/CanvasSize.h"
#include "model/records/GammaCurve.h"
#include "model/records/LayerEnumerations.h"
#include "model/records/ModelEnumerations.h"
#include "ui/controls/PopUpMenuItems.h"
#include "ui/inspectors/ColorSetting.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandrel {

class Layer;
class PlayerItem;
class Scene;
class UndoManager;

struct LayerInspectorSelection {
    std::vector<std::shared_ptr<Layer>> layers;
    // The inspector's player item: the box fields measure its canvas, an inheriting fill mode
    // shows its fill mode.
    std::shared_ptr<PlayerItem> player;
    // The document's; a pop-up's preview turns its registration off while the menu is open.
    std::shared_ptr<UndoManager> undoManager;
    // The document's; a pop-up's preview holds its pushes to the players while the menu is open.
    std::shared_ptr<Scene> scene;

    const std::shared_ptr<Layer>& firstLayer() const;
};

struct LayerInspectorState {
    // Header and input.
    std::string iconSymbol;  // empty: no picture
    bool showsLayer = false; // the sections, else the no-selection view
    std::string name = "--";
    bool nameEnabled = false;
    std::string details; // the media name
    std::string kind;
    std::string identifier;
    bool inputRowShown = false; // capture layers: the input row instead of the media row
    int inputIndex = -1;        // front camera, back camera, external; -1 none
    bool loopOn = false;

    // Content.
    bool contentActive = false;
    int layoutTag = 0;
    std::array<double, 4> rectBox{}; // x, y, width, height in canvas points
    bool rectBoxShown = false;
    std::array<double, 8> skewBox{}; // corners in coded order, canvas points
    bool skewBoxShown = false;
    bool fillModeRowShown = true;
    int fillModeTag = inheritTag;
    PopUpMenuItem inheritedFillModeItem;
    int orientationTag = inheritTag; // 1 to 8

    // Behaviours.
    bool behaviorsActive = false;
    bool keepStreamAliveRowShown = false;
    bool keepStreamAliveOn = false;
    bool proximityBlackoutRowShown = false;
    bool proximityBlackoutOn = false;

    // Playback (video files).
    bool playbackShown = false;
    bool playbackActive = false;
    std::optional<double> trimTimeIn;
    std::optional<double> trimTimeOut;
    bool trimTimeInOn = false;
    bool trimTimeOutOn = false;

    // Blending.
    bool blendingActive = false;
    int blendingTag = 0;
    int transparencyTag = 0;
    double opacity = 1;

    // Colour intensity: temperature, tint, saturation, brightness, contrast, vibrance.
    bool colorIntensityActive = false;
    std::array<double, colorSettingCount> colorIntensity{0, 0, 1, 0, 1, 0};

    // Gamma: none leaves the editor's curve as it is.
    bool gammaActive = false;
    bool gammaEnabled = false;
    std::optional<GammaCurve> gamma;

    // Timing.
    bool timingActive = false;
    double videoDelay = 0; // milliseconds

    // Blur.
    bool blurActive = false;
    double blurRadius = 0;
    int blurTypeTag = inheritTag;
    int blurBorderIndex = -1; // transparent, stretch; -1 none
    bool blurControlsShown = false;

    friend bool operator==(const LayerInspectorState&, const LayerInspectorState&) = default;
};

LayerInspectorState layerInspectorState(const LayerInspectorSelection& selection);

// The pop-ups' items; their tags are what the state selects and the actions read.
PopUpMenu layerLayoutMenu();
PopUpMenu fillModeMenu();
PopUpMenu orientationMenu();
PopUpMenu transparencyMenu();
PopUpMenu blurTypeMenu();
PopUpMenu captureInputMenu();
std::string_view layerKindDisplayName(LayerKind kind);

// The canvas the box fields measure: the player's canvas inside its effective margins (as the
// preview draws it), each side rounded up; 1 x 1 without a player.
CanvasSize layerInspectorCanvasSize(const PlayerItem* player);
// What an inheriting layer's fill mode becomes: the player's; aspect fit without one.
FillMode inheritedFillMode(const PlayerItem* player);

// The section tests: true while a section's values differ from their defaults.
bool isLayerContentModified(const Layer* layer);
bool isLayerBehaviorModified(const Layer* layer);
bool isLayerBlendingModified(const Layer* layer);
bool isLayerColorIntensityModified(const Layer* layer);

} // namespace tandrel
