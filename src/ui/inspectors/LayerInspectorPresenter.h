#pragma once
// The layer inspector's behaviour without widgets: the state it shows (layerInspectorState) and the
// operator's edits, each on the first selected layer through the layer setters (undo, then the
// record), named as the operator reads them in the Edit menu. Every value is stored as present,
// also the default. The pop-ups try their highlighted item on the show (MenuHighlightPreview).
// Main thread only.
#include "model/records/GammaCurve.h"
#include "model/records/LayerEnumerations.h"
#include "model/records/ModelEnumerations.h"
#include "ui/controls/MenuHighlightPreview.h"
#include "ui/inspectors/ColorSetting.h"
#include "ui/inspectors/LayerInspectorState.h"

#include <functional>
#include <span>
#include <string>

namespace tandrel {

class Layer;
class LayerPlaybackPosition;

class LayerInspectorPresenter {
public:
    template <class Value> using Preview = MenuHighlightPreview<Layer, Value>;

    // `position`, when given, must outlive the presenter.
    explicit LayerInspectorPresenter(std::function<LayerInspectorSelection()> selection,
                                     LayerPlaybackPosition* position = nullptr);

    LayerInspectorState state() const { return layerInspectorState(selection_()); }

    // Pop-ups, by the tag of the chosen item (the input pop-up by its index).
    void changeInput(int index);
    void changeBlendingMode(int tag);
    void changeTransparency(int tag);
    void changeLayout(int tag);
    void changeFillMode(int tag);
    void changeOrientation(int tag);
    void changeBlurType(int tag);
    void changeBlurBorder(int index);

    // Number rows and box fields.
    void changeOpacity(double value);
    void changeColorIntensity(ColorSetting which, double value);
    // Milliseconds; a value that is no whole number in range is refused.
    void changeVideoDelay(double value);
    void changeBlurRadius(double value);
    // x, y, width, height in canvas points.
    void editRectBox(std::span<const double> frame);
    // The corners' x and y in coded order, in canvas points.
    void editSkewBox(std::span<const double> points);

    // Buttons.
    void toggleHorizontalMirror();
    void toggleVerticalMirror();
    void toggleRotateLeft();
    void toggleRotateRight();
    void toggleLoop();
    void toggleKeepStreamAlive();
    void toggleProximityBlackout();
    void trimTimeIn();
    void trimTimeOut();

    // The sections' reset buttons.
    void resetBlending();
    void resetFillMode();
    void resetTrim();
    void resetBehaviors();
    void resetColorIntensity();
    void resetVideoDelay();
    void resetBlur();
    void resetCurve();

    // The name field: returns what it shows afterwards.
    std::string rename(const std::string& text);
    // The gamma editor's curve as the operator edited it.
    void gammaEdited(const GammaCurve& curve);

    Preview<LayerLayout>& layoutMenuPreview() { return layoutPreview_; }
    Preview<Inheritable<FillMode>>& fillModeMenuPreview() { return fillModePreview_; }
    Preview<int>& orientationMenuPreview() { return orientationPreview_; }
    Preview<LayerBlending>& blendingMenuPreview() { return blendingPreview_; }
    Preview<LayerTransparency>& transparencyMenuPreview() { return transparencyPreview_; }
    Preview<BlurType>& blurTypeMenuPreview() { return blurTypePreview_; }

    // What each tag stands for; none for a tag that names nothing.
    static std::optional<LayerLayout> layoutForTag(int tag);
    static Inheritable<FillMode> fillModeForTag(int tag);
    static std::optional<int> orientationForTag(int tag);
    static std::optional<LayerBlending> blendingForTag(int tag);
    static std::optional<LayerTransparency> transparencyForTag(int tag);
    static std::optional<BlurType> blurTypeForTag(int tag);

private:
    std::shared_ptr<Layer> firstLayer() const { return selection_().firstLayer(); }
    template <class Value, class Property, class Mapping>
    Preview<Value> makePreview(const Property& property, Mapping mapping);
    void transformOrientation(void (*transform)(ImageOrientation&), std::string_view actionName);
    void moveTo(const Layer& layer, double seconds);

    std::function<LayerInspectorSelection()> selection_;
    LayerPlaybackPosition* position_;
    Preview<LayerLayout> layoutPreview_;
    Preview<Inheritable<FillMode>> fillModePreview_;
    Preview<int> orientationPreview_;
    Preview<LayerBlending> blendingPreview_;
    Preview<LayerTransparency> transparencyPreview_;
    Preview<BlurType> blurTypePreview_;
};

} // namespace tandrel
