/*
 * Builds the player inspector pane and keeps it in step with the followed item. It lays out a
 * column of folding sections whose controls call the PlayerInspectorActions that actions() returns
 * when a signal fires. Refresh goes the other way: it asks PlayerInspectorPresenter for a state of
 * the followed item, keeps that state in state_, and apply writes it into every control with their
 * signals blocked, so loading values never reaches the model. Data changes are dropped while undo
 * registration is off, because a pop-up preview is being tried, and are folded into one refresh
 * inside a coalescing level. The constructor's build order is the sections' order on screen, and
 * the form is awoken only once all of them exist.
 */
#include "ui/inspectors/PlayerInspectorPane.h"

#include "document/SceneDocument.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/foundation/CoalescingTask.h"
#include "model/foundation/UndoManager.h"
#include "ui/controls/ControlRole.h"
#include "ui/controls/FinishTyping.h"
#include "ui/controls/MenuHighlightPreview.h"
#include "ui/controls/QtText.h"
#include "ui/controls/ScrollableSlider.h"
#include "ui/controls/SectionHeaderView.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/controls/SmallControls.h"
#include "ui/controls/SymbolIcons.h"
#include "ui/controls/TaggedPopUpButton.h"
#include "ui/controls/ValueEditor.h"
#include "ui/controls/ValueGridEditor.h"
#include "ui/editing/PlayerSettingSetters.h"
#include "ui/inspectors/GammaEditor.h"
#include "ui/inspectors/InspectorForm.h"
#include "ui/inspectors/LayerInspectorState.h"
#include "ui/lists/PlayerListServices.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>

#include <limits>

namespace tandrel {
namespace {

// The tag the pane's sections remember their folding under ("Sec#104.<section>"), apart from the
// other inspectors'.
constexpr int playerInspectorTag = 104;

// Puts the "Default" item, tagged inheritTag, ahead of the given items. Its tag maps to no value
// in the previews and the choose actions, so choosing it makes the setting inherit again.
PopUpMenu menuWithInheritItem(const PopUpMenu& menu) {
    PopUpMenu items{{.tag = inheritTag, .title = "Default"}};
    items.insert(items.end(), menu.begin(), menu.end());
    return items;
}

// Reads the keys held at this moment, not those of an event, so each margin signal sees the
// modifiers at the time it fires. Qt on macOS reports Command as ControlModifier and Control as
// MetaModifier, which is why the flags cross over.
KeyModifiers heldKeyModifiers() {
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    return {.shift = held.testFlag(Qt::ShiftModifier),
            .control = held.testFlag(Qt::MetaModifier),
            .option = held.testFlag(Qt::AltModifier),
            .command = held.testFlag(Qt::ControlModifier)};
}

Qt::CheckState qtCheckState(CheckState state) {
    switch (state) {
    case CheckState::off:
        return Qt::Unchecked;
    case CheckState::on:
        return Qt::Checked;
    case CheckState::mixed:
        return Qt::PartiallyChecked;
    }
    // Reached only for a value outside the three enumerators, which then shows as unchecked.
    return Qt::Unchecked;
}

void showInheritablePopUp(TaggedPopUpButton* button, const PopUpState& state) {
    // The inherit item is updated before the selection, so when the selected tag is the inherit
    // item's, the pop-up shows that item as it was just refreshed.
    button->updateItem(state.inheritItem);
    button->selectItemWithTag(state.selectedTag);
}

QDoubleSpinBox* makeInspectorStepper(double maximum, double step, int decimals, QWidget* parent) {
    auto* stepper = new QDoubleSpinBox(parent);
    stepper->setRange(0, maximum);
    stepper->setSingleStep(step);
    stepper->setDecimals(decimals);
    // With keyboard tracking off, valueChanged fires when typing is committed rather than on every
    // keystroke. Typing 0.25 therefore sends one change, not three (0, 0.2, 0.25), each with its
    // own undo.
    stepper->setKeyboardTracking(false);
    return stepper;
}

} // namespace

// keys_ stores the function itself, so the modifiers are read afresh at each margin change. The
// no-selection label and the scroll area sit side by side, and apply shows exactly one of them,
// according to showsItem.
PlayerInspectorPane::PlayerInspectorPane(UserDefaults& defaults, NetworkPlayerPicker* picker, QWidget* parent)
    : FollowingPane(parent), defaults_(defaults), picker_(picker), keys_(heldKeyModifiers) {
    withRole(this, QStringLiteral("playerInspector"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    noSelection_ = withRole(new QLabel(tr("No Selection"), this), QStringLiteral("noSelectionView"));
    noSelection_->setAlignment(Qt::AlignCenter);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll_ = scroll;
    stack_ = withRole(new QWidget(scroll), QStringLiteral("stackView"));
    setViewTag(stack_, playerInspectorTag);
    scroll->setWidget(stack_);
    outer->addWidget(noSelection_);
    outer->addWidget(scroll, 1);

    auto* layout = new QVBoxLayout(stack_);
    layout->setContentsMargins(6, 6, 6, 6);
    // The form adds rows to stack_ in call order, so the order of the make calls below is the
    // order of the sections on screen.
    InspectorForm form(*stack_, defaults_, {.widePopUps = true});
    makeHeader(form);
    makeContent(form);
    makeMargins(form);
    makeDisplay(form);
    makeScreenBrightness(form);
    makeColorTimingAndBlur(form);
    layout->addStretch(1);
    // Opening a section shows all its rows: the refresh hides again those the item does not use.
    for (auto* section : form.sections())
        connect(section->disclosureButton(), &QToolButton::clicked, this, &PlayerInspectorPane::refresh);
    // awake runs only after every section and row exists, so it reaches all of them.
    form.awake();
    holdWhileTyping();
    viewDidLoad();
}

PlayerInspectorPane::~PlayerInspectorPane() = default;

// --- Building ---

void PlayerInspectorPane::onChoice(TaggedPopUpButton* button, void (PlayerInspectorActions::*choose)(int)) {
    // actions() is called when the tag arrives, not when the connection is made, so a choice acts
    // on the item followed at that moment.
    connect(button, &TaggedPopUpButton::tagChosen, this,
            [this, choose](int tag) { (actions().*choose)(tag); });
}

void PlayerInspectorPane::onGridEdit(ValueGridEditor* grid,
                                     void (PlayerInspectorActions::*edit)(const std::vector<double>&)) {
    // The whole grid is read at each edit, so the action always gets every cell, not only the
    // edited one.
    connect(grid, &ValueGridEditor::valuesEdited, this,
            [this, grid, edit] { (actions().*edit)(grid->values()); });
}

void PlayerInspectorPane::makeHeader(InspectorForm& form) {
    QWidget* header = form.addLine();
    auto* line = header->layout();
    icon_ = withRole(new QLabel(header), QStringLiteral("iconView"));
    name_ = withRole(new QLineEdit(header), QStringLiteral("nameTextField"));
    actionButton_ = withRole(new QToolButton(header), QStringLiteral("actionButton"));
    association_ = withRole(new QToolButton(header), QStringLiteral("associationSegmentedButton"));
    line->addWidget(icon_);
    static_cast<QHBoxLayout*>(line)->addWidget(name_, 1);
    line->addWidget(association_);
    line->addWidget(actionButton_);
    details_ = form.addRow(withRole(new QLabel(stack_), QStringLiteral("detailsLabel")));
    details_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The field is set to whatever rename returns. A refused or adjusted name therefore shows at
    // once, rather than the text as typed.
    connect(name_, &QLineEdit::editingFinished, this,
            [this] { name_->setText(qt(actions().rename(name_->text().toStdString()))); });

    // The link control (a screen's) and the action button (a group's) drop the same commands.
    association_->setText(tr("Network Player"));
    actionButton_->setText(QStringLiteral("⋯"));
    auto* attach = new QAction(tr("Attach Player…"), this);
    detach_ = new QAction(tr("Detach Player"), this);
    auto* reload = new QAction(tr("Clear Cache and Reload"), this);
    attach->setObjectName(QStringLiteral("attachPlayerAction"));
    detach_->setObjectName(QStringLiteral("detachPlayerAction"));
    reload->setObjectName(QStringLiteral("clearCacheAndReloadAction"));
    connect(attach, &QAction::triggered, this, &PlayerInspectorPane::choosePlayerToAttach);
    connect(detach_, &QAction::triggered, this, [this] { actions().detach(); });
    connect(reload, &QAction::triggered, this, [this] { actions().clearCacheAndReload(); });
    // Both menus hold the same three QAction objects, so enabling detach_ in apply enables or
    // disables it in both menus together.
    for (QToolButton* button : {association_, actionButton_}) {
        auto* menu = new QMenu(button);
        menu->addActions({attach, detach_});
        menu->addSeparator();
        menu->addAction(reload);
        button->setMenu(menu);
        // InstantPopup opens the menu on click; the button has no action of its own.
        button->setPopupMode(QToolButton::InstantPopup);
    }

    info_ = form.addSection(tr("INFO"), QStringLiteral("infoSectionheader"));
    profile_ = withRole(new QLabel(stack_), QStringLiteral("profileLabel"));
    address_ = withRole(new ElidingLabel(stack_), QStringLiteral("addressLabel"));
    renderingSize_ = withRole(new QLabel(stack_), QStringLiteral("renderingSizeLabel"));
    for (QLabel* label : {profile_, address_, renderingSize_})
        form.addRow(label);
    QWidget* transport = form.addLine();
    auto* buttons = static_cast<QHBoxLayout*>(transport->layout());
    play_ = withRole(new QToolButton(transport), QStringLiteral("playButton"));
    rewind_ = withRole(new QToolButton(transport), QStringLiteral("rewindButton"));
    mute_ = withRole(new ToggleButton(transport), QStringLiteral("muteButton"));
    rewind_->setIcon(symbolIcon("backward.end.fill"));
    rewind_->setToolTip(tr("Rewind"));
    mute_->setText(tr("Mute"));
    // The list is typed as QWidget* because ToggleButton and QToolButton are different types,
    // which a plain braced list cannot deduce to one.
    for (QWidget* button : std::initializer_list<QWidget*>{play_, rewind_, mute_})
        buttons->addWidget(button);
    buttons->addStretch(1);
    connect(play_, &QToolButton::clicked, this, [this] { actions().play(); });
    connect(rewind_, &QToolButton::clicked, this, [this] { actions().rewind(); });
    connect(mute_, &QPushButton::clicked, this, [this] { actions().toggleMute(); });
}

void PlayerInspectorPane::makeContent(InspectorForm& form) {
    content_ = form.addSection(tr("CONTENT"), QStringLiteral("contentSectionHeader"));
    connect(content_->resetButton(), &QToolButton::clicked, this, [this] { actions().resetFillMode(); });
    layout_ = form.addPopUp(tr("Layout"), QStringLiteral("layoutPopUp"),
                            menuWithInheritItem(PlayerInspectorMenus::layout()));
    onChoice(layout_, &PlayerInspectorActions::chooseLayout);
    const auto field = [](const char* role) {
        return ValueGridCell{ValueGridCell::Kind::field, QString::fromLatin1(role)};
    };
    const auto stepped = [](const char* role) {
        return ValueGridCell{ValueGridCell::Kind::steppedField, QString::fromLatin1(role)};
    };
    const auto label = [](const QString& text) { return ValueGridCell{ValueGridCell::Kind::label, text}; };
    // Gives the gap cells no upper bound beyond the largest double.
    const double most = std::numeric_limits<double>::max();
    rectBox_ = form.addGrid(
        QStringLiteral("rectBoxEditor"),
        {{label(tr("X")), field("rectBoxX"), label(tr("Y")), field("rectBoxY")},
         {label(tr("Width")), field("rectBoxWidth"), label(tr("Height")), field("rectBoxHeight")}});
    onGridEdit(rectBox_, &PlayerInspectorActions::editRectBox);
    skewBox_ =
        form.addGrid(QStringLiteral("skewBoxEditor"),
                     {{label(tr("Top Left")), field("skewTopLeftX"), field("skewTopLeftY")},
                      {label(tr("Top Right")), field("skewTopRightX"), field("skewTopRightY")},
                      {label(tr("Bottom Left")), field("skewBottomLeftX"), field("skewBottomLeftY")},
                      {label(tr("Bottom Right")), field("skewBottomRightX"), field("skewBottomRightY")}});
    onGridEdit(skewBox_, &PlayerInspectorActions::editSkewBox);
    slice_ = form.addPopUp(tr("Slice"), QStringLiteral("slicePopUp"),
                           menuWithInheritItem(PlayerInspectorMenus::slice()));
    onChoice(slice_, &PlayerInspectorActions::chooseSlice);
    // The two lists bound the cells in reading order: columns and rows run from 1 to
    // sliceGridMaximum, so a grid keeps at least one of each, while the gaps run from 0 up.
    sliceGrid_ = form.addGrid(
        QStringLiteral("sliceGridEditor"),
        {{label(tr("Columns")), stepped("sliceColumns"), label(tr("Rows")), stepped("sliceRows")},
         {label(tr("H Gap")), field("sliceHorizontalGap"), label(tr("V Gap")), field("sliceVerticalGap")}},
        {1, 1, 0, 0}, {sliceGridMaximum, sliceGridMaximum, most, most});
    onGridEdit(sliceGrid_, &PlayerInspectorActions::editSliceGrid);
    fillMode_ = form.addPopUp(tr("Fill Mode"), QStringLiteral("fillModePopUp"), fillModeMenu());
    onChoice(fillMode_, &PlayerInspectorActions::chooseFillMode);
    orientation_ = form.addPopUp(tr("Orientation"), QStringLiteral("orientationPopUp"),
                                 menuWithInheritItem(orientationMenu()));
    onChoice(orientation_, &PlayerInspectorActions::chooseOrientation);
    QWidget* steps = form.addLine();
    auto* line = static_cast<QHBoxLayout*>(steps->layout());
    // Roles and steps are paired with titles by index, so the two arrays must stay the same length
    // and order.
    const std::pair<const char*, OrientationStep> buttons[] = {
        {"horizontalMirrorButton", OrientationStep::mirrorHorizontally},
        {"verticalMirrorButton", OrientationStep::mirrorVertically},
        {"rotateLeftButton", OrientationStep::rotateLeft},
        {"rotateRightButton", OrientationStep::rotateRight},
    };
    const QString titles[] = {tr("Mirror ↔"), tr("Mirror ↕"), tr("Rotate ⟲"), tr("Rotate ⟳")};
    for (std::size_t i = 0; i < std::size(buttons); ++i) {
        auto* button = withRole(new QToolButton(steps), QString::fromLatin1(buttons[i].first));
        button->setText(titles[i]);
        button->setToolTip(titles[i]);
        line->addWidget(button);
        connect(button, &QToolButton::clicked, this,
                [this, step = buttons[i].second] { actions().stepOrientation(step); });
    }
    line->addStretch(1);

    // Maps a tag to a value by its position in the list. With the layout list, tag 1 gives
    // marginBox, while tag 3 or any negative tag, such as the inherit item's, gives no value.
    const auto byIndex = []<class T>(std::initializer_list<T> cases) {
        return std::function<std::optional<T>(int)>(
            [values = std::vector<T>(cases)](int tag) -> std::optional<T> {
                if (tag < 0 || std::size_t(tag) >= values.size())
                    return std::nullopt;
                return values[std::size_t(tag)];
            });
    };
    // Wraps a setting's property in a writer for the previews. A preview write then goes through
    // setPlayerValue like a chosen value does.
    const auto writing = []<class T>(const PlayerProperty<T>& property) {
        return std::function<void(PlayerItem&, const std::optional<T>&)>(
            [&property](PlayerItem& item, const std::optional<T>& value) {
                setPlayerValue(item, property, value, {});
            });
    };
    addPreview<CanvasLayout>(
        layout_, &PlayerItem::layout, writing(playerProperties::layout),
        byIndex({CanvasLayout::fillScreen, CanvasLayout::marginBox, CanvasLayout::skewBox}));
    addPreview<ScreenSlicing>(slice_, &PlayerItem::slicing, writing(playerProperties::slicing),
                              byIndex({ScreenSlicing::no, ScreenSlicing::grid}));
    addPreview<FillMode>(fillMode_, &PlayerItem::fillMode, writing(playerProperties::fillMode),
                         byIndex({FillMode::aspectFit, FillMode::aspectFill, FillMode::stretchFill}));
    // Orientation tags are the orientation's own numbers, 1 to 8, so tag 6 gives
    // ImageOrientation(6) and 0 or 9 give none. storedOrientation turns the value into the form
    // that is stored before it is written.
    addPreview<ImageOrientation>(
        orientation_, &PlayerItem::orientation,
        [](PlayerItem& item, const std::optional<ImageOrientation>& orientation) {
            setPlayerValue(item, playerProperties::orientation, storedOrientation(orientation), {});
        },
        [](int tag) -> std::optional<ImageOrientation> {
            if (tag < 1 || tag > 8)
                return std::nullopt;
            return ImageOrientation(tag);
        });
}

// While a pop-up's menu is open its highlighted item shows on the screens, without undo.
template <class T>
void PlayerInspectorPane::addPreview(TaggedPopUpButton* button, std::optional<T> (PlayerItem::*read)() const,
                                     std::function<void(PlayerItem&, const std::optional<T>&)> write,
                                     std::function<std::optional<T>(int)> valueOfTag) {
    using Preview = MenuHighlightPreview<PlayerItem, std::optional<T>>;
    // Every binding looks up player() when it is called, so one preview built here follows
    // whichever item the pane shows later. When there is no item or no scene, the undo manager
    // comes back null.
    auto preview = std::make_shared<Preview>(typename Preview::Binding{
        .target = [this] { return player(); },
        .read = [read](const PlayerItem& item) { return (item.*read)(); },
        .write = write,
        .mapping =
            [valueOfTag](int tag) { return std::optional<std::optional<T>>(std::in_place, valueOfTag(tag)); },
        .undoManager = [this]() -> std::shared_ptr<UndoManager> {
            auto scene = player() ? player()->scene() : nullptr;
            return scene ? scene->documentUndoManager() : nullptr;
        },
        .scene = [this] { return player() ? player()->scene() : nullptr; },
    });
    connectPreview(button, *preview);
    // The pane holds the previews, so they live as long as the pane and its connections do.
    previews_.push_back(std::move(preview));
}

void PlayerInspectorPane::makeMargins(InspectorForm& form) {
    margin_ = form.addSection(tr("MARGINS"), QStringLiteral("marginSectionheader"));
    const QString edges[] = {tr("Top"), tr("Left"), tr("Bottom"), tr("Right")};
    for (std::size_t edge = 0; edge < 4; ++edge) {
        // Edge 0 takes no suffix and the others take their 1-based number, so the roles are
        // marginSlider, marginSlider2, marginSlider3 and marginSlider4 (and the same for the
        // steppers).
        const QString suffix = edge == 0 ? QString() : QString::number(edge + 1);
        QWidget* row = form.addLine();
        auto* line = static_cast<QHBoxLayout*>(row->layout());
        auto* slider = withRole(new ScrollableSlider(row), QStringLiteral("marginSlider") + suffix);
        slider->setOrientation(Qt::Horizontal);
        slider->setDoubleRange(0, 1);
        // The stepper shares the slider's range of 0 to 1 and steps by 0.001 with three decimals,
        // so 0.125 can be typed exactly.
        auto* stepper =
            withRole(makeInspectorStepper(1, 0.001, 3, row), QStringLiteral("marginStepper") + suffix);
        form.addLabel(row, edges[edge]);
        line->addWidget(slider, 1);
        line->addWidget(stepper);
        marginSliders_[edge] = slider;
        marginSteppers_[edge] = stepper;
        // The loop index converts straight to MarginEdge, so the edges array and the enum must
        // both stay in top, left, bottom, right order.
        const auto sender = MarginEdge(edge);
        // Only the operator's moves reach the model: the refresh writes with signals blocked.
        connect(slider, &QSlider::valueChanged, this,
                [this, sender] { actions().moveMarginSlider(sender, marginSliderValues(), keys_()); });
        // Both signals make the same call. Each call sends all four current slider values, not
        // only the moved one, together with the edge that moved and the keys held.
        connect(slider, &ScrollableSlider::valueSent, this,
                [this, sender] { actions().moveMarginSlider(sender, marginSliderValues(), keys_()); });
        connect(stepper, &QDoubleSpinBox::valueChanged, this,
                [this, sender] { actions().stepMargin(sender, marginStepperValues(), keys_()); });
    }
    connect(margin_->resetButton(), &QToolButton::clicked, this, [this] { actions().resetMargin(); });
}

void PlayerInspectorPane::makeDisplay(InspectorForm& form) {
    display_ = form.addSection(tr("DISPLAY MODE"), QStringLiteral("displayModeSectionheader"));
    connect(display_->resetButton(), &QToolButton::clicked, this, [this] { actions().resetRefreshRate(); });
    modeRow_ = form.addLine(QStringLiteral("macDisplayModeStack"));
    auto* modeLine = static_cast<QHBoxLayout*>(modeRow_->layout());
    modes_ = withRole(new TaggedPopUpButton(modeRow_), QStringLiteral("macDisplayModePopUpButton"));
    modeLine->addWidget(modes_, 1);
    connect(modes_, &TaggedPopUpButton::tagChosen, this, [this](int index) {
        // Tags are indices into the display modes that apply last put in the menu. The check drops
        // a negative tag, or one past the list, before it is used to index state_.displayModes.
        if (index >= 0 && std::size_t(index) < state_.displayModes.size())
            actions().chooseDisplayMode(state_.displayModes[std::size_t(index)].mode);
    });

    rateRow_ = form.addRow(withRole(new QWidget(stack_), QStringLiteral("appleTVRefreshRateStack")));
    auto* rateLine = new QVBoxLayout(rateRow_);
    rateLine->setContentsMargins(0, 0, 0, 0);
    QStringList titles;
    // The segment titles come from the same list of offered rates, so a clicked segment's index is
    // that rate's index for chooseRefreshRate.
    for (const auto& title : PlayerInspectorMenus::refreshRates())
        titles << qt(title);
    rateControl_ =
        withRole(new SegmentedControl(titles, rateRow_), QStringLiteral("appleTVRefreshRateControl"));
    rateWarning_ = withRole(new QLabel(tr("The screen switches to this rate when it plays."), rateRow_),
                            QStringLiteral("appleTVRefreshRateWarning"));
    rateWarning_->setWordWrap(true);
    rateLine->addWidget(rateControl_);
    rateLine->addWidget(rateWarning_);
    connect(rateControl_, &SegmentedControl::segmentClicked, this,
            [this](int segment) { actions().chooseRefreshRate(segment); });
    displayModeLabel_ = form.addRow(withRole(new QLabel(stack_), QStringLiteral("displayModeLabel")));
}

void PlayerInspectorPane::makeScreenBrightness(InspectorForm& form) {
    screenBrightness_ =
        form.addSection(tr("SCREEN BRIGHTNESS"), QStringLiteral("screenBrightnessSectionheader"));
    connect(screenBrightness_->resetButton(), &QToolButton::clicked, this,
            [this] { actions().resetScreenBrightness(); });
    QWidget* row = form.addLine();
    auto* line = static_cast<QHBoxLayout*>(row->layout());
    screenBrightnessSlider_ = withRole(new ScrollableSlider(row), QStringLiteral("screenBrightnessSlider"));
    screenBrightnessSlider_->setOrientation(Qt::Horizontal);
    screenBrightnessSlider_->setDoubleRange(0, 1);
    screenBrightnessStepper_ =
        withRole(makeInspectorStepper(1, 0.01, 2, row), QStringLiteral("screenBrightnessStepper"));
    screenBrightnessValue_ = withRole(new QLabel(row), QStringLiteral("screenBrightnessValueLabel"));
    line->addWidget(screenBrightnessSlider_, 1);
    line->addWidget(screenBrightnessStepper_);
    line->addWidget(screenBrightnessValue_);
    apply_ = withRole(new QCheckBox(tr("Set the screen's brightness"), stack_),
                      QStringLiteral("screenBrightnessApply"));
    autoDim_ =
        withRole(new QCheckBox(tr("Dim automatically"), stack_), QStringLiteral("screenBrightnessAutoDim"));
    form.addRow(apply_);
    form.addRow(autoDim_);
    // The slider and the stepper both send to the same action. apply then writes the result back
    // into both with their signals blocked, so neither one echoes the other.
    connect(screenBrightnessSlider_, &QSlider::valueChanged, this,
            [this] { actions().changeScreenBrightness(screenBrightnessSlider_->doubleValue()); });
    connect(screenBrightnessStepper_, &QDoubleSpinBox::valueChanged, this,
            [this](double value) { actions().changeScreenBrightness(value); });
    // A click never leaves a box mixed.
    connect(apply_, &QCheckBox::clicked, this,
            [this](bool on) { actions().changeScreenBrightnessApply(on); });
    connect(autoDim_, &QCheckBox::clicked, this, [this](bool on) { actions().changeAutoDim(on); });
}

void PlayerInspectorPane::makeColorTimingAndBlur(InspectorForm& form) {
    gamma_ = form.addSection(tr("GAMMA"), QStringLiteral("gammaSectionheader"));
    connect(gamma_->resetButton(), &QToolButton::clicked, this, [this] { actions().resetCurve(); });
    gammaEditor_ = withRole(new GammaEditor(defaults_, stack_), QStringLiteral("gammaEditor"));
    // No presets sheet exists to open: a button that does nothing is left out.
    gammaEditor_->presetsButton()->hide();
    form.addRow(gammaEditor_);
    connect(gammaEditor_, &GammaEditor::gammaEdited, this,
            [this](const GammaCurve& curve) { actions().applyGamma(curve); });

    timing_ = form.addSection(tr("TIMING"), QStringLiteral("timingSectionheader"));
    connect(timing_->resetButton(), &QToolButton::clicked, this, [this] { actions().resetVideoDelay(); });
    videoDelay_ = form.addEditor(tr("Video Delay"), QStringLiteral("videoDelayEditor"));
    videoDelay_->setMaximumValue(videoDelayMaximum);
    videoDelay_->setStepValue(50);
    connect(videoDelay_, &ValueEditor::valueEdited, this,
            [this](double value) { actions().changeVideoDelay(value); });

    color_ = form.addSection(tr("COLOR INTENSITY"), QStringLiteral("colorIntensitySectionheader"));
    connect(color_->resetButton(), &QToolButton::clicked, this, [this] { actions().resetColorIntensity(); });
    colorEditors_ = form.addColorEditors();
    // Editor i is bound to ColorSetting(i), so the order in which addColorEditors makes the
    // editors must match the order of the enum.
    for (std::size_t i = 0; i < colorEditors_.size(); ++i)
        connect(colorEditors_[i], &ValueEditor::valueEdited, this,
                [this, setting = ColorSetting(i)](double value) { actions().changeColor(setting, value); });

    blur_ = form.addSection(tr("BLUR"), QStringLiteral("blurSectionheader"));
    connect(blur_->resetButton(), &QToolButton::clicked, this, [this] { actions().resetBlur(); });
    blurType_ =
        form.addPopUp(tr("Blur"), QStringLiteral("blurTypePopUp"), menuWithInheritItem(blurTypeMenu()));
    onChoice(blurType_, &PlayerInspectorActions::chooseBlurType);
    blurBorder_ = withRole(new SegmentedControl({tr("Transparent"), tr("Stretch")}, stack_),
                           QStringLiteral("blurBorderControl"));
    form.addRow(blurBorder_);
    connect(blurBorder_, &SegmentedControl::segmentClicked, this,
            [this](int segment) { actions().chooseBlurBorder(segment); });
    blurRadius_ = form.addEditor(tr("Radius"), QStringLiteral("blurRadiusEditor"));
    blurRadius_->setMaximumValue(blurRadiusMaximum);
    blurRadius_->setStepValue(0.001);
    connect(blurRadius_, &ValueEditor::valueEdited, this,
            [this](double value) { actions().changeBlurRadius(value); });
    // Unlike the other previews, this one writes through item.setBlurType. Tag -2 previews no
    // blur, 0 lens and 1 fog; any other tag maps to no value.
    addPreview<BlurType>(
        blurType_, &PlayerItem::blurType,
        [](PlayerItem& item, const std::optional<BlurType>& type) { item.setBlurType(type); },
        [](int tag) -> std::optional<BlurType> {
            switch (tag) {
            case -2:
                return BlurType::no;
            case 0:
                return BlurType::lens;
            case 1:
                return BlurType::fog;
            }
            return std::nullopt;
        });
}

// --- Following and refreshing ---

void PlayerInspectorPane::setPlayer(std::shared_ptr<PlayerItem> item) {
    // Choosing the same item again returns before anything is done, so text being typed in the
    // pane is not finished or unfocused for nothing.
    if (item == player())
        return;
    // What is being typed belongs to the item it was typed for.
    finishTypingWithin(*this);
    if (name_->hasFocus())
        name_->clearFocus();
    // The old screen's observer is dropped before the item changes, so its measurement
    // notifications no longer refresh the pane.
    measurementsObserver_ = {};
    FollowingPane::setPlayer(std::move(item));
    // Only a Player gets the observer; a group or an empty selection leaves it unset.
    if (auto screen = std::dynamic_pointer_cast<Player>(player()))
        measurementsObserver_ = ScopedObserver(std::string(Player::screenMeasurementsDidChangeNotification),
                                               screen, [this](const Notification&) { refresh(); });
}

void PlayerInspectorPane::udpateForPlayerState() {
    refresh();
}

// State changes refresh at once, while data changes take the filtered, coalesced path below.
void PlayerInspectorPane::udpateForPlayerData() {
    updateForContentData();
}

// A pop-up trying its highlighted item turns undo registration off: the pane keeps showing the
// value from before the menu opened. A burst of changes inside one coalescing level refreshes once.
void PlayerInspectorPane::updateForContentData() {
    auto scene = player() ? player()->scene() : nullptr;
    auto undo = scene ? scene->documentUndoManager() : nullptr;
    if (undo && !undo->isUndoRegistrationEnabled())
        return;
    if (coalescingDepth() == 0)
        return refresh();
    if (refreshPending_)
        return;
    // The flag makes sure one coalescing level queues only one refresh, however many changes
    // arrive.
    refreshPending_ = true;
    coalesce(ObjectIdentity(this), [this] {
        // The flag is cleared before refreshing, so a change made during the refresh can queue a
        // fresh refresh instead of being lost.
        refreshPending_ = false;
        refresh();
    });
}

void PlayerInspectorPane::refresh() {
    // The presenter receives a raw pointer that is null when nothing is followed, and its state
    // then drives the whole view, the no-selection label included.
    state_ = PlayerInspectorPresenter::state(player().get());
    apply();
}

std::array<double, 4> PlayerInspectorPane::marginSliderValues() const {
    // Values come out in edge order (top, left, bottom, right), which is the order the margin
    // actions expect.
    std::array<double, 4> values{};
    for (std::size_t edge = 0; edge < 4; ++edge)
        values[edge] = marginSliders_[edge]->doubleValue();
    return values;
}

std::array<double, 4> PlayerInspectorPane::marginStepperValues() const {
    std::array<double, 4> values{};
    for (std::size_t edge = 0; edge < 4; ++edge)
        values[edge] = marginSteppers_[edge]->value();
    return values;
}

void PlayerInspectorPane::apply() {
    const auto& s = state_;
    // Each blocker silences one widget under stack_ until the vector is destroyed at the end of
    // apply, so none of the writes below calls back into the actions.
    std::vector<QSignalBlocker> blocked;
    for (QObject* control : stack_->findChildren<QWidget*>())
        blocked.emplace_back(control);

    setHiddenIfChanged(scroll_, !s.showsItem);
    noSelection_->setHidden(s.showsItem);
    // A focused name field keeps what is being typed; it takes the item's name only when it is not
    // being edited.
    if (!name_->hasFocus())
        name_->setText(qt(s.name));
    name_->setEnabled(s.nameEnabled);
    association_->setVisible(s.associationShown);
    info_->setVisible(s.associationShown);
    actionButton_->setVisible(s.isGroup);
    detach_->setEnabled(s.detachEnabled);
    details_->setText(qt(s.details));
    // A linked item draws its icon in the highlight colour, and any other item in the window text
    // colour.
    const QColor tint =
        s.iconLinked ? palette().color(QPalette::Highlight) : palette().color(QPalette::WindowText);
    icon_->setPixmap(s.icon ? symbolIcon(s.icon->name, tint).pixmap(18, 18) : QPixmap());
    profile_->setText(qt(s.profile));
    address_->setText(qt(s.address));
    renderingSize_->setText(qt(s.renderingSize.value_or("")));
    // The rendering size shows only when there is a size, the info rows are shown and the info
    // section is open. Opening the section triggers a refresh that runs this test again.
    renderingSize_->setVisible(s.renderingSize.has_value() && s.associationShown && !info_->isCollapsed());
    play_->setIcon(symbolIcon(s.playSymbol));
    // The tooltip follows the symbol: "play.fill" shows Play, and any other symbol shows Pause.
    play_->setToolTip(s.playSymbol == "play.fill" ? tr("Play") : tr("Pause"));
    mute_->setOn(s.muted);

    content_->setActive(s.contentActive);
    showInheritablePopUp(layout_, s.layout);
    showInheritablePopUp(slice_, s.slice);
    const auto showGrid = [this](ValueGridEditor* grid, const GridState& state) {
        grid->setValues(state.values);
        // A grid is hidden when the state says so or when its section is folded, so opening the
        // section does not show a grid the item does not use.
        setHiddenIfChanged(grid, !state.shown || content_->isCollapsed());
    };
    showGrid(rectBox_, s.rectBox);
    showGrid(skewBox_, s.skewBox);
    showGrid(sliceGrid_, s.sliceGrid);
    showInheritablePopUp(fillMode_, s.fillMode);
    showInheritablePopUp(orientation_, s.orientation);

    margin_->setActive(s.marginActive);
    for (std::size_t edge = 0; edge < 4; ++edge) {
        marginSliders_[edge]->setDoubleValue(s.margins[edge]);
        marginSteppers_[edge]->setValue(s.margins[edge]);
        marginSliders_[edge]->setEnabled(s.marginsEnabled);
        marginSteppers_[edge]->setEnabled(s.marginsEnabled);
        marginSliders_[edge]->setToolTip(qt(s.marginsHint));
        marginSteppers_[edge]->setToolTip(qt(s.marginsHint));
    }
    margin_->resetButton()->setEnabled(s.marginsEnabled);

    display_->setVisible(s.displaySectionShown);
    display_->setActive(s.displayActive);
    rateRow_->setVisible(s.refreshRateShown && !display_->isCollapsed());
    rateWarning_->setVisible(s.refreshRateWarningShown);
    rateControl_->setSelectedSegment(s.refreshRateIndex);
    modeRow_->setVisible(s.displayModesShown && !display_->isCollapsed());
    // The menu is rebuilt at each refresh, and each item's tag is its index in
    // state_.displayModes, which is what the tagChosen handler looks up.
    PopUpMenu modes;
    for (std::size_t i = 0; i < s.displayModes.size(); ++i)
        modes.push_back({.tag = int(i), .title = s.displayModes[i].title});
    modes_->setMenu(modes);
    for (std::size_t i = 0; i < s.displayModes.size(); ++i)
        if (s.displayModes[i].isDefault) {
            QFont bold = modes_->font();
            bold.setBold(true);
            modes_->setItemData(int(i), bold, Qt::FontRole);
        }
    modes_->selectItemWithTag(s.displayModeIndex);
    displayModeLabel_->setText(qt(s.displayModeLabel));

    screenBrightness_->setVisible(s.screenBrightnessShown);
    screenBrightness_->setActive(s.screenBrightnessActive);
    screenBrightnessValue_->setText(qt(s.screenBrightnessLabel));
    screenBrightnessSlider_->setDoubleValue(s.screenBrightness);
    screenBrightnessStepper_->setValue(s.screenBrightness);
    // The box becomes tristate only while the state is mixed, so otherwise a click moves it only
    // between on and off.
    apply_->setTristate(s.screenBrightnessApply == CheckState::mixed);
    apply_->setCheckState(qtCheckState(s.screenBrightnessApply));
    autoDim_->setTristate(s.autoDim == CheckState::mixed);
    autoDim_->setCheckState(qtCheckState(s.autoDim));
    autoDim_->setEnabled(s.autoDimEnabled);

    gamma_->setActive(s.gammaActive);
    gammaEditor_->setEditingEnabled(s.gammaEnabled);
    // A disabled editor keeps the curve it showed last and is not given the state's curve.
    if (s.gammaEnabled)
        gammaEditor_->setGamma(s.gamma);
    timing_->setActive(s.timingActive);
    videoDelay_->setDoubleValue(s.videoDelay);
    color_->setActive(s.colorActive);
    for (std::size_t i = 0; i < colorEditors_.size(); ++i)
        colorEditors_[i]->setDoubleValue(s.color[i]);

    blur_->setActive(s.blurActive);
    showInheritablePopUp(blurType_, s.blurType);
    // Without a border segment, -1 is passed, meaning no segment is selected.
    blurBorder_->setSelectedSegment(s.blurBorderSegment.value_or(-1));
    const bool blurShown = s.blurControlsShown && !blur_->isCollapsed();
    setHiddenIfChanged(blurBorder_, !blurShown);
    setHiddenIfChanged(blurRadius_, !blurShown);
    blurRadius_->setDoubleValue(s.blurRadius);
}

// --- Attachment ---

void PlayerInspectorPane::choosePlayerToAttach() {
    if (!picker_ || !player())
        return;
    // The picker's callback holds the item only weakly, so an item deleted while the picker is
    // open makes the callback do nothing. It acts on the item it was opened for, even if the pane
    // has moved on to another.
    picker_->chooseToAttach(state_.isGroup, [item = std::weak_ptr<PlayerItem>(player())](
                                                const std::vector<GScreenData>& screens) {
        if (auto target = item.lock())
            PlayerInspectorActions(target).attach(screens);
    });
}

void installPlayerInspectorPane(QWidget& container, UserDefaults& defaults, NetworkPlayerPicker* picker) {
    auto* layout = qobject_cast<QBoxLayout*>(container.layout());
    // In place of the stretch that keeps the column's content at the top: the pane scrolls itself.
    layout->insertWidget(layout->count() - 1, new PlayerInspectorPane(defaults, picker, &container), 1);
    layout->setStretch(layout->count() - 1, 0);
}

} // namespace tandrel
