#pragma once
// What the player inspector's controls do to the selected screen or group. Each action does
// nothing without an item, goes through the setters (undo, record, push under the setting's
// change key) and names its undo step where the row has a name. Numbers come as the row shows
// them: typed values are held in the row's range, and a colour row, which shows the effective
// value, stores the own value that makes the effective one what was typed. Loading values into
// the rows is no action: only these calls change the model. Main thread only.
#include "model/records/DisplayMode.h"
#include "model/records/GScreenData.h"
#include "model/records/GammaCurve.h"
#include "ui/inspectors/ColorSetting.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandrel {

class PlayerItem;

// The keys held while a control is moved, as the view reads them (Alt is the option key, Ctrl
// the command key).
struct KeyModifiers {
    bool shift = false;
    bool control = false;
    bool option = false;
    bool command = false;
};

enum class MarginEdge { top, left, bottom, right };
enum class OrientationStep { mirrorHorizontally, mirrorVertically, rotateLeft, rotateRight };

inline constexpr double videoDelayMaximum = 1000;
inline constexpr double blurRadiusMaximum = 0.05;
inline constexpr double sliceGridMaximum = 99999;

class PlayerInspectorActions {
public:
    explicit PlayerInspectorActions(std::shared_ptr<PlayerItem> item) : item_(std::move(item)) {}

    // --- Numeric rows ---
    void changeColor(ColorSetting setting, double shownValue);
    // The six colour values back to neutral, each stored as the item's own.
    void resetColorIntensity();
    void changeVideoDelay(double frames);
    void resetVideoDelay();
    void changeBlurRadius(double radius);
    void resetBlur();

    // --- Pop-ups and segments, by the chosen item's tag or index ---
    void chooseLayout(int tag);
    void chooseSlice(int tag);
    void chooseFillMode(int tag);
    // 1 to 8; the inherit item's negative tag clears the own value; other tags change nothing.
    void chooseOrientation(int tag);
    void chooseBlurType(int tag);
    void chooseBlurBorder(int segment);
    // An index into the offered rates; a negative one (nothing chosen) is the first, "Default".
    void chooseRefreshRate(int index);
    void resetRefreshRate();
    void chooseDisplayMode(const std::optional<DisplayMode>& mode);

    // --- Geometry grids, in the numbers the grids show ---
    void editRectBox(const std::vector<double>& values);
    void editSkewBox(const std::vector<double>& values);
    void editSliceGrid(const std::vector<double>& values);

    // --- Margins: `values` are the four rows' current values, top, left, bottom, right ---
    void moveMarginSlider(MarginEdge sender, const std::array<double, 4>& sliders, KeyModifiers keys);
    void stepMargin(MarginEdge sender, const std::array<double, 4>& steppers, KeyModifiers keys);
    void resetMargin();

    // --- Orientation and fill ---
    void stepOrientation(OrientationStep step);
    // Both the fill mode and the orientation inherit again.
    void resetFillMode();

    // --- Screen brightness (for the item and every player under it) ---
    void changeScreenBrightness(double value);
    void changeScreenBrightnessApply(bool apply);
    void changeAutoDim(bool autoDim);
    void resetScreenBrightness();

    // --- Gamma ---
    void applyGamma(const GammaCurve& curve);
    void resetCurve();

    // --- Commands ---
    void play();
    void rewind();
    void toggleMute();
    void clearCacheAndReload();

    // --- Name and network link ---
    // The name field's action; returns what the field shows afterwards.
    std::string rename(const std::string& text);
    // Pairs the item's players (a group's in order, or the one screen) with the chosen screens.
    void attach(const std::vector<GScreenData>& screens);
    // Unlinks every linked player of the item, each with its undo.
    void detach();

private:
    void setMargins(const std::array<double, 4>& values);

    std::shared_ptr<PlayerItem> item_;
};

} // namespace tandrel
