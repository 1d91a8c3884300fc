#pragma once
// The middle pane of the inspector column: every setting of the compositor's first selected layer,
// in sections that fold (content, playback, blending, gamma, timing, colour intensity, blur,
// behaviours). It applies what LayerInspectorPresenter decides and hands every edit to it. It
// follows the window's compositor, its selected layers and their changes; while a pop-up tries its
// items on the show (undo registration off) it does not redraw, so the pop-up keeps its selection.
#include "model/foundation/ScopedObserver.h"
#include "ui/inspectors/CompositorPlaybackPosition.h"
#include "ui/inspectors/LayerInspectorPresenter.h"
#include "ui/window/SceneDocumentController.h"

#include <array>
#include <memory>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace tandrel {

class Layer;
class SectionHeaderView;
class SegmentedControl;
class TaggedPopUpButton;
class TimeLabel;
class ToggleButton;
class UserDefaults;
class ValueEditor;

class LayerInspectorPane final : public DocumentPane {
public:
    explicit LayerInspectorPane(UserDefaults& defaults, QWidget* parent = nullptr);

    void compositorDidChange() override;

    const std::vector<std::shared_ptr<Layer>>& layers() const { return layers_; }
    const LayerInspectorState& state() const { return state_; }
    LayerInspectorPresenter& presenter() { return presenter_; }

private:
    struct Section;

    void buildHeader(QWidget* stack);
    void buildContent(QWidget* stack);
    void buildPlayback(QWidget* stack);
    void buildBlending(QWidget* stack);
    void buildGamma(QWidget* stack);
    void buildTiming(QWidget* stack);
    void buildColorIntensity(QWidget* stack);
    void buildBlur(QWidget* stack);
    void buildBehaviors(QWidget* stack);
    // A folding section: its header and the body its rows go in.
    QWidget* addSection(QWidget* stack, SectionHeaderView*& header, const QString& title, int tag,
                        void (LayerInspectorPresenter::*reset)());
    ValueEditor* addEditor(QWidget* body, const QString& name, const QString& role);
    TaggedPopUpButton* addPopUp(QWidget* body, const QString& label, const QString& role,
                                const PopUpMenu& menu, QWidget** row = nullptr);

    LayerInspectorSelection selection() const;
    void setLayers(std::vector<std::shared_ptr<Layer>> layers);
    void updateForLayerData();
    void updateLayerControls();
    void takeName();

    UserDefaults& defaults_;
    std::shared_ptr<WindowCompositor> compositor_;
    std::vector<std::shared_ptr<Layer>> layers_;
    ScopedObserver selectionObserver_;
    ScopedObserver playerObserver_;
    std::vector<ScopedObserver> layerObservers_;
    CompositorPlaybackPosition position_;
    LayerInspectorPresenter presenter_;
    LayerInspectorState state_;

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
    QWidget* gammaBody_ = nullptr;

    SectionHeaderView* timingHeader_ = nullptr;
    ValueEditor* videoDelay_ = nullptr;

    SectionHeaderView* colorHeader_ = nullptr;
    std::array<ValueEditor*, 6> colorEditors_{};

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
