#pragma once
// The middle pane of the inspector column: every setting of the compositor's first selected layer,
// in sections that fold (content, playback, blending, gamma, timing, colour intensity, blur,
// behaviours). It applies what LayerInspectorPresenter decides and hands every edit to it. It
// follows the window's compositor, its selected layers and their changes; while a pop-up tries its
// items on the show (undo registration off) it does not redraw, so the pop-up keeps its selection.
#include "ui/editing/FollowingPane.h"
#include "ui/editing/LayerRelatedViewController.h"
#include "ui/inspectors/CompositorPlaybackPosition.h"
#include "ui/inspectors/LayerInspectorPresenter.h"

#include <array>
#include <memory>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QScrollArea;

namespace tandrel {

class Layer;
class SectionHeaderView;
class SegmentedControl;
class TaggedPopUpButton;
class TimeLabel;
class ToggleButton;
class UserDefaults;
class GammaEditor;
class InspectorForm;
class ValueEditor;
class ValueGridEditor;

class LayerInspectorPane final : public FollowingPane<LayerRelatedViewController> {
public:
    explicit LayerInspectorPane(UserDefaults& defaults, QWidget* parent = nullptr);

    // A name being typed is first given to the layer it was typed for.
    void setLayers(std::vector<std::shared_ptr<Layer>> layers) override;
    const LayerInspectorState& state() const { return state_; }
    LayerInspectorPresenter& presenter() { return presenter_; }

private:
    void buildHeader(InspectorForm& form);
    void buildContent(InspectorForm& form);
    void buildPlayback(InspectorForm& form);
    void buildBlending(InspectorForm& form);
    void buildGamma(InspectorForm& form);
    void buildTiming(InspectorForm& form);
    void buildColorIntensity(InspectorForm& form);
    void buildBlur(InspectorForm& form);
    void buildBehaviors(InspectorForm& form);
    // A folding section whose reset button resets through the presenter.
    SectionHeaderView* addSection(InspectorForm& form, const QString& title,
                                  void (LayerInspectorPresenter::*reset)());

    LayerInspectorSelection selection() const;
    void udpateForLayerData() override;
    // The player's canvas and fill mode are what the box fields and the inherit item show.
    void udpateForPlayerData() override { udpateForLayerData(); }
    void updateLayerControls();
    void takeName();

    UserDefaults& defaults_;
    CompositorPlaybackPosition position_;
    LayerInspectorPresenter presenter_;
    LayerInspectorState state_;

    QScrollArea* scroll_ = nullptr;
    QWidget* stack_ = nullptr;
    QLabel* noSelection_ = nullptr;
    QLabel* icon_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLabel* kind_ = nullptr;
    QLabel* identifier_ = nullptr;
    QWidget* mediaRow_ = nullptr;
    QLabel* details_ = nullptr;
    QWidget* inputRow_ = nullptr;
    TaggedPopUpButton* input_ = nullptr;

    SectionHeaderView* contentHeader_ = nullptr;
    TaggedPopUpButton* layout_ = nullptr;
    ValueGridEditor* rectBox_ = nullptr;
    ValueGridEditor* skewBox_ = nullptr;
    QWidget* fillModeRow_ = nullptr;
    TaggedPopUpButton* fillMode_ = nullptr;
    TaggedPopUpButton* orientation_ = nullptr;

    QWidget* playbackSection_ = nullptr;
    std::array<TimeLabel*, 2> trimLabels_{};
    std::array<ToggleButton*, 2> trimButtons_{};

    SectionHeaderView* blendingHeader_ = nullptr;
    TaggedPopUpButton* blending_ = nullptr;
    ValueEditor* opacity_ = nullptr;
    TaggedPopUpButton* transparency_ = nullptr;

    SectionHeaderView* gammaHeader_ = nullptr;
    GammaEditor* gamma_ = nullptr;

    SectionHeaderView* timingHeader_ = nullptr;
    ValueEditor* videoDelay_ = nullptr;

    SectionHeaderView* colorHeader_ = nullptr;
    std::array<ValueEditor*, colorSettingCount> colorEditors_{};

    SectionHeaderView* blurHeader_ = nullptr;
    TaggedPopUpButton* blurType_ = nullptr;
    QWidget* blurBorderRow_ = nullptr;
    SegmentedControl* blurBorder_ = nullptr;
    ValueEditor* blurRadius_ = nullptr;

    SectionHeaderView* behaviorsHeader_ = nullptr;
    QWidget* keepStreamAliveRow_ = nullptr;
    ToggleButton* keepStreamAlive_ = nullptr;
    QWidget* proximityBlackoutRow_ = nullptr;
    ToggleButton* proximityBlackout_ = nullptr;
};

} // namespace tandrel
