#pragma once
// What the player inspector shows of the selected screen or group: its header, every setting row
// (own, effective, inherited or common to a group's players, each as its row shows it), the
// sections by the kinds of player, the transport buttons and the measurements. Geometry is shown
// in the player's own pixels (its reported screen, 1920 × 1080 until it reports one). Computing
// the state never changes the model. Main thread only.
#include "model/records/DisplayMode.h"
#include "model/records/GammaCurve.h"
#include "players/SymbolImage.h"
#include "ui/controls/PopUpMenuItems.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel {

class PlayerItem;

// The screen's own pop-ups' items in menu order, after the inherit item (fill mode, orientation
// and blur type share the layer inspector's menus).
struct PlayerInspectorMenus {
    static const PopUpMenu& layout();
    static const PopUpMenu& slice();
    // "Default", "60 Hz", ..., "Auto": the offered refresh rates, by index.
    static const std::vector<std::string>& refreshRates();
};

struct PopUpState {
    int selectedTag = inheritTag;
    PopUpMenuItem inheritItem; // "Default (…)" or "Inherited (…)"
    friend bool operator==(const PopUpState&, const PopUpState&) = default;
};

// A grid of numbers that shows only for some settings.
struct GridState {
    bool shown = false;
    std::vector<double> values;
    friend bool operator==(const GridState&, const GridState&) = default;
};

enum class CheckState { off, on, mixed };

struct DisplayModeChoice {
    std::string title;
    bool isDefault = false; // the display's own default mode, drawn bold
    DisplayMode mode;
    friend bool operator==(const DisplayModeChoice&, const DisplayModeChoice&) = default;
};

struct PlayerInspectorState {
    // --- Header ---
    bool showsItem = false; // else the no-selection view
    bool nameEnabled = false;
    std::string name = "--";
    bool isGroup = false;
    bool associationShown = false; // the link control and the info section: screens only
    std::string details;           // the linked screen's network identifier
    std::optional<SymbolImage> icon;
    bool iconLinked = false; // tinted while linked to a networked player
    std::string profile;
    std::string address; // "10.0.0.7 (Stage Left)"
    bool detachEnabled = false;

    // --- Content ---
    bool contentActive = false;
    PopUpState layout, slice, fillMode, orientation;
    GridState rectBox, skewBox, sliceGrid;

    // --- Margins: top, left, bottom, right ---
    bool marginActive = true;
    // Only the item's own margin box uses its own margins: elsewhere a typed margin would not show.
    bool marginsEnabled = false;
    // What the greyed margin controls say about how to edit them; empty while they are enabled.
    std::string marginsHint;
    std::array<double, 4> margins{};

    // --- Colour: temperature, tint, saturation, brightness, contrast, vibrance ---
    bool colorActive = false;
    std::array<double, 6> color{0, 0, 1, 0, 1, 0};

    // --- Timing ---
    bool timingActive = false;
    double videoDelay = 0;

    // --- Blur ---
    bool blurActive = false;
    double blurRadius = 0;
    PopUpState blurType;
    std::optional<int> blurBorderSegment;
    bool blurControlsShown = false;

    // --- Display mode and refresh rate ---
    bool displaySectionShown = false;
    bool displayActive = false;
    int refreshRateIndex = -1;
    bool refreshRateShown = false;
    bool refreshRateWarningShown = false;
    bool displayModesShown = false;
    std::vector<DisplayModeChoice> displayModes;
    int displayModeIndex = -1;
    std::string displayModeLabel = "--";
    std::optional<std::string> renderingSize; // none: hidden

    // --- Screen brightness ---
    bool screenBrightnessShown = false;
    bool screenBrightnessActive = false;
    std::string screenBrightnessLabel;
    double screenBrightness = 1;
    CheckState screenBrightnessApply = CheckState::off;
    CheckState autoDim = CheckState::off;
    bool autoDimEnabled = false;

    // --- Gamma ---
    bool gammaActive = false;
    bool gammaEnabled = false;
    GammaCurve gamma;

    // --- Transport ---
    std::string playSymbol = "play.fill";
    bool muted = false;

    friend bool operator==(const PlayerInspectorState&, const PlayerInspectorState&) = default;
};

class PlayerInspectorPresenter {
public:
    static PlayerInspectorState state(const PlayerItem* item);
};

// "12%" for 0.123; none for none.
std::optional<std::string> percentString(std::optional<double> value);

} // namespace tandrel
