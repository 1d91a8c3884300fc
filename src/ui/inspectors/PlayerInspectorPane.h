#pragma once
// The top pane of the inspector column: the document's selected screen or group, its name and
// network link, the playback commands, and every setting section (content, margins, display mode
// and refresh rate, screen brightness, timing, colour intensity, blur). It applies the
// presenter's state and forwards each control's edit to the typed actions, with the keys held.
// Its refresh waits while a pop-up tries its highlighted item (undo registration is off then)
// and runs once per burst of changes. Main thread only.
#include "model/foundation/ScopedObserver.h"
#include "ui/editing/FollowingPane.h"
#include "ui/editing/PlayerRelatedViewController.h"
#include "ui/inspectors/PlayerInspectorActions.h"
#include "ui/inspectors/PlayerInspectorState.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;

namespace tandrel {

class GammaEditor;
class InspectorForm;
class NetworkPlayerPicker;
class ScrollableSlider;
class SectionHeaderView;
class SegmentedControl;
class TaggedPopUpButton;
class ToggleButton;
class UserDefaults;
class ValueEditor;
class ValueGridEditor;

class PlayerInspectorPane final : public FollowingPane<PlayerRelatedViewController> {
public:
    // `picker` (not owned, may be none) chooses the networked screens to attach.
    PlayerInspectorPane(UserDefaults& defaults, NetworkPlayerPicker* picker, QWidget* parent = nullptr);
    ~PlayerInspectorPane() override;

    void setPlayer(std::shared_ptr<PlayerItem> player) override;
    const PlayerInspectorState& state() const { return state_; }
    // The keys the margin controls read; the keyboard's unless replaced (tests).
    void setKeyModifiers(std::function<KeyModifiers()> read) { keys_ = std::move(read); }

    void choosePlayerToAttach();

private:
    void udpateForPlayerState() override;
    void udpateForPlayerData() override;
    void updateForContentData() override;
    void refresh();
    void apply();
    PlayerInspectorActions actions() const { return PlayerInspectorActions(player()); }

    void makeHeader(InspectorForm& form);
    void makeContent(InspectorForm& form);
    void makeMargins(InspectorForm& form);
    void makeDisplay(InspectorForm& form);
    void makeScreenBrightness(InspectorForm& form);
    void makeColorTimingAndBlur(InspectorForm& form); // with the gamma section
    void onChoice(TaggedPopUpButton* button, void (PlayerInspectorActions::*choose)(int));
    void onGridEdit(ValueGridEditor* grid, void (PlayerInspectorActions::*edit)(const std::vector<double>&));
    template <class T>
    void addPreview(TaggedPopUpButton* button, std::optional<T> (PlayerItem::*read)() const,
                    std::function<void(PlayerItem&, const std::optional<T>&)> write,
                    std::function<std::optional<T>(int)> valueOfTag);
    std::array<double, 4> marginSliderValues() const;
    std::array<double, 4> marginStepperValues() const;

    UserDefaults& defaults_;
    NetworkPlayerPicker* picker_;
    std::function<KeyModifiers()> keys_;
    PlayerInspectorState state_;
    bool refreshPending_ = false;
    ScopedObserver measurementsObserver_;
    // Each settings pop-up's try-out of its highlighted item (their types differ).
    std::vector<std::shared_ptr<void>> previews_;

    QWidget* scroll_ = nullptr;
    QWidget* stack_ = nullptr;
    QLabel* noSelection_ = nullptr;
    // Header and info
    QLabel* icon_ = nullptr;
    QToolButton* actionButton_ = nullptr;
    QLineEdit* name_ = nullptr;
    QToolButton* association_ = nullptr;
    QAction* detach_ = nullptr;
    QLabel* details_ = nullptr;
    SectionHeaderView* info_ = nullptr;
    QLabel* profile_ = nullptr;
    QLabel* address_ = nullptr;
    QLabel* renderingSize_ = nullptr;
    QToolButton* play_ = nullptr;
    QToolButton* rewind_ = nullptr;
    ToggleButton* mute_ = nullptr;
    // Content
    SectionHeaderView* content_ = nullptr;
    TaggedPopUpButton* layout_ = nullptr;
    ValueGridEditor* rectBox_ = nullptr;
    ValueGridEditor* skewBox_ = nullptr;
    TaggedPopUpButton* slice_ = nullptr;
    ValueGridEditor* sliceGrid_ = nullptr;
    TaggedPopUpButton* fillMode_ = nullptr;
    TaggedPopUpButton* orientation_ = nullptr;
    // Margins: top, left, bottom, right
    SectionHeaderView* margin_ = nullptr;
    std::array<ScrollableSlider*, 4> marginSliders_{};
    std::array<QDoubleSpinBox*, 4> marginSteppers_{};
    // Display mode and refresh rate
    SectionHeaderView* display_ = nullptr;
    QWidget* modeRow_ = nullptr;
    TaggedPopUpButton* modes_ = nullptr;
    QWidget* rateRow_ = nullptr;
    SegmentedControl* rateControl_ = nullptr;
    QLabel* rateWarning_ = nullptr;
    QLabel* displayModeLabel_ = nullptr;
    // Screen brightness
    SectionHeaderView* screenBrightness_ = nullptr;
    QLabel* screenBrightnessValue_ = nullptr;
    ScrollableSlider* screenBrightnessSlider_ = nullptr;
    QDoubleSpinBox* screenBrightnessStepper_ = nullptr;
    QCheckBox* apply_ = nullptr;
    QCheckBox* autoDim_ = nullptr;
    // Gamma, timing, colour, blur
    SectionHeaderView* gamma_ = nullptr;
    GammaEditor* gammaEditor_ = nullptr;
    SectionHeaderView* timing_ = nullptr;
    ValueEditor* videoDelay_ = nullptr;
    SectionHeaderView* color_ = nullptr;
    std::array<ValueEditor*, colorSettingCount> colorEditors_{};
    SectionHeaderView* blur_ = nullptr;
    TaggedPopUpButton* blurType_ = nullptr;
    SegmentedControl* blurBorder_ = nullptr;
    ValueEditor* blurRadius_ = nullptr;
};

// Puts the player inspector into its container in the document window's inspector column.
void installPlayerInspectorPane(QWidget& container, UserDefaults& defaults, NetworkPlayerPicker* picker);

} // namespace tandrel
