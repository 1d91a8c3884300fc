/*
 * Builds the layer inspector's widgets section by section and wires each control to
 * LayerInspectorPresenter. Edits flow one way: a control calls the presenter, the presenter sets
 * the layer, and the layer's change comes back through udpateForLayerData. That method reads a
 * fresh LayerInspectorState from the presenter and pushes every value into the widgets. The
 * presenter reaches the current layers, player, undo manager and scene only through selection(),
 * so it always sees what the pane follows at the moment of the call.
 */
#include "ui/inspectors/LayerInspectorPane.h"

#include "document/SceneDocument.h"
#include "model/Layer.h"
#include "model/PlayerItem.h"
#include "model/foundation/CoalescingTask.h"
#include "model/foundation/UndoManager.h"
#include "ui/controls/ControlRole.h"
#include "ui/controls/FinishTyping.h"
#include "ui/controls/QtText.h"
#include "ui/controls/SectionHeaderView.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/controls/SmallControls.h"
#include "ui/controls/SymbolIcons.h"
#include "ui/controls/TaggedPopUpButton.h"
#include "ui/controls/TimeLabel.h"
#include "ui/controls/ValueEditor.h"
#include "ui/controls/ValueGridEditor.h"
#include "ui/editing/WindowCompositor.h"
#include "ui/inspectors/GammaEditor.h"
#include "ui/inspectors/InspectorForm.h"
#include "ui/inspectors/LayerBlendingMenu.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>

namespace tandrel {
namespace {

// The tag of the layer inspector's sections' parent: their folding is remembered as "Sec#2.<n>".
constexpr int layerSectionsTag = 2;

// A labelled toggle carrying the given role, used for the trim buttons and the behaviour switches.
ToggleButton* layerInspectorToggle(QWidget* parent, const QString& text, const QString& role) {
    auto* button = withRole(new ToggleButton(parent), role);
    button->setText(text);
    return button;
}

} // namespace

// The presenter is handed lambdas rather than values, so it reads the compositor and the selection
// each time it acts, not just once here.
LayerInspectorPane::LayerInspectorPane(UserDefaults& defaults, QWidget* parent)
    : FollowingPane(parent), defaults_(defaults), position_([this] { return compositor(); }),
      presenter_([this] { return selection(); }, &position_) {
    withRole(this, QStringLiteral("layerInspector"));
    stack_ = withRole(new QWidget(this), QStringLiteral("stackView"));
    // The tag ties the sections' remembered folding to keys such as "Sec#2.<n>".
    setViewTag(stack_, layerSectionsTag);
    auto* sections = new QVBoxLayout(stack_);
    sections->setContentsMargins(0, 0, 0, 0);
    noSelection_ = withRole(new QLabel(tr("No Selection"), this), QStringLiteral("noSelectionView"));
    noSelection_->setAlignment(Qt::AlignCenter);

    // Each build method adds its rows in turn, so the order of these calls is the top-to-bottom
    // order of the sections.
    InspectorForm form(*stack_, defaults_,
                       {.sectionBodies = true, .labelWidth = 72, .namedPopUpLines = true});
    buildHeader(form);
    buildContent(form);
    buildPlayback(form);
    buildBlending(form);
    buildGamma(form);
    buildTiming(form);
    buildColorIntensity(form);
    buildBlur(form);
    buildBehaviors(form);
    // Runs only after every section has been added, once the form holds all its rows.
    form.awake();

    // Keeps the sections packed at the top when the column is taller than they are.
    sections->addStretch(1);
    // The sections scroll under the column's title, laid out from the top; a column narrower than
    // its widest row scrolls sideways too rather than widen the window past the screen.
    scroll_ = withRole(new QScrollArea(this), QStringLiteral("layerInspectorScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // The stack follows the scroll area's size, so the rows get the column's width until they can
    // shrink no further.
    scroll_->setWidgetResizable(true);
    scroll_->setWidget(stack_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);
    // The scroll area and this label are shown one at a time, switched by showsLayer in
    // updateLayerControls.
    layout->addWidget(noSelection_);
    holdWhileTyping();
    // Comes after every widget exists, so the first update finds no null control.
    viewDidLoad();
}

// Adds the name, kind, identifier, media and input rows at the top of the pane.
void LayerInspectorPane::buildHeader(InspectorForm& form) {
    QWidget* nameRow = form.addLine(QStringLiteral("nameRow"));
    icon_ = withRole(new QLabel(nameRow), QStringLiteral("iconView"));
    name_ = withRole(new QLineEdit(nameRow), QStringLiteral("nameTextField"));
    nameRow->layout()->addWidget(icon_);
    nameRow->layout()->addWidget(name_);
    // The rename happens when editing finishes, not on every keystroke, so a half-typed name never
    // reaches the layer.
    connect(name_, &QLineEdit::editingFinished, this, &LayerInspectorPane::takeName);

    QWidget* kindRow = form.addLine(QStringLiteral("kindRow"));
    form.addLabel(kindRow, tr("Kind"));
    kind_ = withRole(new QLabel(kindRow), QStringLiteral("kindLabel"));
    kindRow->layout()->addWidget(kind_);
    QWidget* identifierRow = form.addLine(QStringLiteral("identifierRow"));
    form.addLabel(identifierRow, tr("Identifier"));
    identifier_ = withRole(new QLabel(identifierRow), QStringLiteral("identifierLabel"));
    identifier_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    identifierRow->layout()->addWidget(identifier_);

    mediaRow_ = form.addLine(QStringLiteral("mediaRow"));
    form.addLabel(mediaRow_, tr("Media"));
    // A long media description is elided to fit the narrow column, but the full text can still be
    // selected with the mouse.
    details_ = withRole(new ElidingLabel(mediaRow_), QStringLiteral("detailsLabel"));
    details_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    mediaRow_->layout()->addWidget(details_);
    input_ = form.addPopUp(tr("Input"), QStringLiteral("inputPopupButton"), captureInputMenu());
    // The whole row is kept so that updateLayerControls can hide its label together with the
    // pop-up.
    inputRow_ = input_->parentWidget();
    // Sends the menu index, not a tag; the presenter maps indices 0 to 2 to media letters.
    connect(input_, &QComboBox::activated, this, [this](int index) { presenter_.changeInput(index); });
}

// Adds a folding section whose role comes from its title: "Content" gives "contentHeader" and
// "Color Intensity" gives "colorintensityHeader".
SectionHeaderView* LayerInspectorPane::addSection(InspectorForm& form, const QString& title,
                                                  void (LayerInspectorPresenter::*reset)()) {
    auto* header =
        form.addSection(title, title.toLower().remove(QLatin1Char(' ')) + QStringLiteral("Header"));
    // Screen readers name these sections by their titles.
    header->setAccessibleName(title);
    // The reset member is called through the pointer on the presenter, so each section's reset
    // button calls its own reset.
    connect(header->resetButton(), &QToolButton::clicked, this, [this, reset] { (presenter_.*reset)(); });
    return header;
}

// Adds the Content section: layout, box editors, fill mode, orientation and the mirror and rotate
// buttons.
void LayerInspectorPane::buildContent(InspectorForm& form) {
    contentHeader_ = addSection(form, tr("Content"), &LayerInspectorPresenter::resetFillMode);
    layout_ = form.addPopUp(tr("Layout"), QStringLiteral("layoutPopUp"), layerLayoutMenu());
    using Cell = ValueGridCell;
    auto label = [](const QString& text) { return Cell{Cell::Kind::label, text}; };
    auto field = [](const char* role) { return Cell{Cell::Kind::steppedField, QString::fromLatin1(role)}; };
    // One number a row, so that the column stays narrow.
    rectBox_ = form.addGrid(QStringLiteral("rectBoxEditor"), {{label(tr("X")), field("rectBoxX")},
                                                              {label(tr("Y")), field("rectBoxY")},
                                                              {label(tr("Width")), field("rectBoxWidth")},
                                                              {label(tr("Height")), field("rectBoxHeight")}});
    skewBox_ =
        form.addGrid(QStringLiteral("skewBoxEditor"), {{label(tr("Top Left X")), field("topLeftX")},
                                                       {label(tr("Top Left Y")), field("topLeftY")},
                                                       {label(tr("Top Right X")), field("topRightX")},
                                                       {label(tr("Top Right Y")), field("topRightY")},
                                                       {label(tr("Bottom Left X")), field("bottomLeftX")},
                                                       {label(tr("Bottom Left Y")), field("bottomLeftY")},
                                                       {label(tr("Bottom Right X")), field("bottomRightX")},
                                                       {label(tr("Bottom Right Y")), field("bottomRightY")}});
    // Every edit sends all four values at once, so the presenter rebuilds the whole box from one
    // frame.
    connect(rectBox_, &ValueGridEditor::valuesEdited, this,
            [this] { presenter_.editRectBox(rectBox_->values()); });
    connect(skewBox_, &ValueGridEditor::valuesEdited, this,
            [this] { presenter_.editSkewBox(skewBox_->values()); });
    fillMode_ = form.addPopUp(tr("Fill Mode"), QStringLiteral("fillModePopUp"), fillModeMenu());
    fillModeRow_ = fillMode_->parentWidget();
    orientation_ = form.addPopUp(tr("Orientation"), QStringLiteral("orientationPopUp"), orientationMenu());
    // Ties each pop-up to its presenter preview, so hovering over a menu item can try it on the
    // show before it is chosen.
    connectPreview(layout_, presenter_.layoutMenuPreview());
    connectPreview(fillMode_, presenter_.fillModeMenuPreview());
    connectPreview(orientation_, presenter_.orientationMenuPreview());
    connect(layout_, &TaggedPopUpButton::tagChosen, this, [this](int tag) { presenter_.changeLayout(tag); });
    connect(fillMode_, &TaggedPopUpButton::tagChosen, this,
            [this](int tag) { presenter_.changeFillMode(tag); });
    connect(orientation_, &TaggedPopUpButton::tagChosen, this,
            [this](int tag) { presenter_.changeOrientation(tag); });

    // Four glyph buttons, each bound to an orientation change on the presenter.
    QWidget* transforms = form.addLine(QStringLiteral("orientationButtons"));
    const struct {
        QString glyph;
        QString tip;
        QString role;
        void (LayerInspectorPresenter::*action)();
    } buttons[] = {
        {QStringLiteral("⇆"), tr("Horizontal Mirror"), QStringLiteral("horizontalMirrorButton"),
         &LayerInspectorPresenter::toggleHorizontalMirror},
        {QStringLiteral("⇅"), tr("Vertical Mirror"), QStringLiteral("verticalMirrorButton"),
         &LayerInspectorPresenter::toggleVerticalMirror},
        {QStringLiteral("↺"), tr("Rotate Left"), QStringLiteral("rotateLeftButton"),
         &LayerInspectorPresenter::toggleRotateLeft},
        {QStringLiteral("↻"), tr("Rotate Right"), QStringLiteral("rotateRightButton"),
         &LayerInspectorPresenter::toggleRotateRight},
    };
    // The stretch comes before the buttons, so the buttons sit at the right of the row.
    static_cast<QHBoxLayout*>(transforms->layout())->addStretch(1);
    for (const auto& spec : buttons) {
        auto* button = withRole(new QToolButton(transforms), spec.role);
        button->setText(spec.glyph);
        button->setToolTip(spec.tip);
        transforms->layout()->addWidget(button);
        // The member pointer is captured by value; the buttons array is local and is gone once
        // this method returns.
        connect(button, &QToolButton::clicked, this,
                [this, action = spec.action] { (presenter_.*action)(); });
    }
}

// Adds the trim row for the in and out points.
void LayerInspectorPane::buildPlayback(InspectorForm& form) {
    // Closes the Content section before the trim row, which has no section header of its own.
    form.endSection();
    playbackSection_ = form.addRow(withRole(new QWidget(form.rowParent()), QStringLiteral("trimRow")));
    auto* layout = new QHBoxLayout(playbackSection_);
    layout->setContentsMargins(0, 4, 0, 4);
    const QString names[] = {tr("In"), tr("Out")};
    const QString roles[] = {QStringLiteral("trimTimeIn"), QStringLiteral("trimTimeOut")};
    // Side 0 is In and side 1 is Out, in both arrays; updateLayerControls relies on the same
    // order.
    for (int side = 0; side < 2; ++side) {
        trimButtons_[side] =
            layerInspectorToggle(playbackSection_, names[side], roles[side] + QStringLiteral("Button"));
        trimLabels_[side] = withRole(new TimeLabel(playbackSection_), roles[side] + QStringLiteral("Label"));
        layout->addWidget(trimButtons_[side]);
        layout->addWidget(trimLabels_[side]);
    }
    layout->addStretch(1);
    connect(trimButtons_[0], &QPushButton::clicked, this, [this] { presenter_.trimTimeIn(); });
    connect(trimButtons_[1], &QPushButton::clicked, this, [this] { presenter_.trimTimeOut(); });
}

// Adds the Blending section: blend mode, opacity and keying.
void LayerInspectorPane::buildBlending(InspectorForm& form) {
    blendingHeader_ = addSection(form, tr("Blending"), &LayerInspectorPresenter::resetBlending);
    blending_ = form.addPopUp(tr("Mode"), QStringLiteral("blendingPopUp"), layerBlendingMenu());
    opacity_ = form.addEditor(tr("Opacity"), QStringLiteral("opacityEditor"));
    // Opacity steps by hundredths and falls back to 1, fully opaque.
    opacity_->setStepValue(0.01);
    opacity_->setDefaultValue(1);
    transparency_ = form.addPopUp(tr("Keying"), QStringLiteral("transparencyPopUp"), transparencyMenu());
    connectPreview(blending_, presenter_.blendingMenuPreview());
    connectPreview(transparency_, presenter_.transparencyMenuPreview());
    connect(blending_, &TaggedPopUpButton::tagChosen, this,
            [this](int tag) { presenter_.changeBlendingMode(tag); });
    connect(opacity_, &ValueEditor::valueEdited, this,
            [this](double value) { presenter_.changeOpacity(value); });
    connect(transparency_, &TaggedPopUpButton::tagChosen, this,
            [this](int tag) { presenter_.changeTransparency(tag); });
}

// Adds the Gamma section, an embedded curve editor.
void LayerInspectorPane::buildGamma(InspectorForm& form) {
    gammaHeader_ = addSection(form, tr("Gamma"), &LayerInspectorPresenter::resetCurve);
    gamma_ = withRole(new GammaEditor(defaults_, form.rowParent()), QStringLiteral("gammaEditor"));
    // Layers have no gamma presets.
    gamma_->presetsButton()->hide();
    form.addRow(gamma_);
    connect(gamma_, &GammaEditor::gammaEdited, this,
            [this](const GammaCurve& curve) { presenter_.gammaEdited(curve); });
}

// Adds the Timing section, a single video delay field in milliseconds.
void LayerInspectorPane::buildTiming(InspectorForm& form) {
    timingHeader_ = addSection(form, tr("Timing"), &LayerInspectorPresenter::resetVideoDelay);
    videoDelay_ = form.addEditor(tr("Delay (ms)"), QStringLiteral("videoDelayEditor"));
    // The delay runs up to 1000 ms in steps of 50.
    videoDelay_->setMaximumValue(1000);
    videoDelay_->setStepValue(50);
    connect(videoDelay_, &ValueEditor::valueEdited, this,
            [this](double value) { presenter_.changeVideoDelay(value); });
}

// Adds the Color Intensity section, one editor per ColorSetting.
void LayerInspectorPane::buildColorIntensity(InspectorForm& form) {
    colorHeader_ = addSection(form, tr("Color Intensity"), &LayerInspectorPresenter::resetColorIntensity);
    colorEditors_ = form.addColorEditors();
    // The editor's index is cast to ColorSetting, so the editors have to come in the enum's order.
    for (std::size_t which = 0; which < colorEditors_.size(); ++which)
        connect(colorEditors_[which], &ValueEditor::valueEdited, this,
                [this, which](double value) { presenter_.changeColorIntensity(ColorSetting(which), value); });
}

// Adds the Blur section: type, border and radius.
void LayerInspectorPane::buildBlur(InspectorForm& form) {
    blurHeader_ = addSection(form, tr("Blur"), &LayerInspectorPresenter::resetBlur);
    blurType_ = form.addPopUp(tr("Type"), QStringLiteral("blurTypePopUp"), blurTypeMenu());
    connectPreview(blurType_, presenter_.blurTypeMenuPreview());
    connect(blurType_, &TaggedPopUpButton::tagChosen, this,
            [this](int tag) { presenter_.changeBlurType(tag); });
    blurBorderRow_ = form.addLine(QStringLiteral("blurBorderRow"));
    // Segment 0 is Transparent and 1 is Stretch; the clicked index is passed on as a BlurBorder
    // tag.
    blurBorder_ = withRole(new SegmentedControl({tr("Transparent"), tr("Stretch")}, blurBorderRow_),
                           QStringLiteral("blurBorderControl"));
    blurBorderRow_->layout()->addWidget(blurBorder_);
    connect(blurBorder_, &SegmentedControl::segmentClicked, this,
            [this](int index) { presenter_.changeBlurBorder(index); });
    blurRadius_ = form.addEditor(tr("Radius"), QStringLiteral("blurRadiusEditor"));
    // The radius runs up to 0.05 in steps of 0.001.
    blurRadius_->setMaximumValue(0.05);
    blurRadius_->setStepValue(0.001);
    connect(blurRadius_, &ValueEditor::valueEdited, this,
            [this](double value) { presenter_.changeBlurRadius(value); });
}

// Adds the Behaviors section's two toggles, each in its own row so that it can be hidden alone.
void LayerInspectorPane::buildBehaviors(InspectorForm& form) {
    behaviorsHeader_ = addSection(form, tr("Behaviors"), &LayerInspectorPresenter::resetBehaviors);
    keepStreamAliveRow_ = form.addLine(QStringLiteral("keepStreamAliveRow"));
    keepStreamAlive_ = layerInspectorToggle(keepStreamAliveRow_, tr("Keep Stream Alive"),
                                            QStringLiteral("keepStreamAliveButton"));
    keepStreamAliveRow_->layout()->addWidget(keepStreamAlive_);
    proximityBlackoutRow_ = form.addLine(QStringLiteral("proximityBlackoutRow"));
    proximityBlackout_ = layerInspectorToggle(proximityBlackoutRow_, tr("Proximity Blackout"),
                                              QStringLiteral("proximityBlackoutButton"));
    proximityBlackoutRow_->layout()->addWidget(proximityBlackout_);
    connect(keepStreamAlive_, &QPushButton::clicked, this, [this] { presenter_.toggleKeepStreamAlive(); });
    connect(proximityBlackout_, &QPushButton::clicked, this,
            [this] { presenter_.toggleProximityBlackout(); });
}

// Gathers what the presenter acts on; with no document, the undo manager and scene are null.
LayerInspectorSelection LayerInspectorPane::selection() const {
    return {.layers = layers(),
            .player = player(),
            .undoManager = document() ? document()->undoManager() : nullptr,
            .scene = document() ? document()->scene() : nullptr};
}

// The typing is finished only when the layer list really changes, so setting the same layers again
// leaves a name being typed alone.
void LayerInspectorPane::setLayers(std::vector<std::shared_ptr<Layer>> layers) {
    if (layers != this->layers())
        finishTypingWithin(*this);
    LayerRelatedViewController::setLayers(std::move(layers));
}

// Redraws the controls, at once or deferred, after a change to the layers or the player.
void LayerInspectorPane::udpateForLayerData() {
    // A pop-up is trying its items on the show: it keeps showing the selection it opened with.
    if (auto undo = document() ? document()->undoManager() : nullptr;
        undo && !undo->isUndoRegistrationEnabled())
        return;
    // Outside a compound edit the controls update at once.
    if (coalescingDepth() == 0) {
        updateLayerControls();
        return;
    }
    // Inside a compound edit the update is keyed by this pane, so the many changes of one edit
    // lead to a single update. QPointer skips it if the pane is deleted before the update runs.
    coalesce(ObjectIdentity(this), [pane = QPointer(this)] {
        if (pane)
            pane->updateLayerControls();
    });
}

// The state is stored first, so state() already matches the widgets by the end of this method.
void LayerInspectorPane::updateLayerControls() {
    state_ = presenter_.state();
    const LayerInspectorState& s = state_;
    // An empty symbol clears the icon rather than drawing a blank pixmap.
    icon_->setPixmap(s.iconSymbol.empty()
                         ? QPixmap()
                         : symbolPixmap(s.iconSymbol, QSize(18, 18), {}, devicePixelRatioF()));
    setHiddenIfChanged(scroll_, !s.showsLayer);
    setHiddenIfChanged(noSelection_, s.showsLayer);
    if (!isTyping()) { // the layer's other changes leave a name being typed as it is
        name_->setText(qt(s.name));
        name_->setModified(false);
    }
    name_->setEnabled(s.nameEnabled);
    details_->setText(qt(s.details));
    kind_->setText(qt(s.kind));
    identifier_->setText(qt(s.identifier));
    // The media row and the input row are opposites: a layer shows either its media details or an
    // input pop-up.
    setHiddenIfChanged(mediaRow_, s.inputRowShown);
    setHiddenIfChanged(inputRow_, !s.inputRowShown);
    input_->setCurrentIndex(s.inputIndex);

    contentHeader_->setActive(s.contentActive);
    layout_->selectItemWithTag(s.layoutTag);
    setHiddenIfChanged(rectBox_, !s.rectBoxShown);
    rectBox_->setValues({s.rectBox.begin(), s.rectBox.end()});
    setHiddenIfChanged(skewBox_, !s.skewBoxShown);
    skewBox_->setValues({s.skewBox.begin(), s.skewBox.end()});
    setHiddenIfChanged(fillModeRow_, !s.fillModeRowShown);
    // The inherit item's title is refreshed before the selection, so a selected inherit item shows
    // the player's current fill mode.
    fillMode_->updateItem(s.inheritedFillModeItem);
    fillMode_->selectItemWithTag(s.fillModeTag);
    orientation_->selectItemWithTag(s.orientationTag);

    setHiddenIfChanged(playbackSection_, !s.playbackShown);
    trimLabels_[0]->setTime(s.trimTimeIn);
    trimLabels_[1]->setTime(s.trimTimeOut);
    trimButtons_[0]->setOn(s.trimTimeInOn);
    trimButtons_[1]->setOn(s.trimTimeOutOn);

    blendingHeader_->setActive(s.blendingActive);
    blending_->selectItemWithTag(s.blendingTag);
    transparency_->selectItemWithTag(s.transparencyTag);
    opacity_->setDoubleValue(s.opacity);

    colorHeader_->setActive(s.colorIntensityActive);
    // Index order is ColorSetting order, the same as when the editors were built.
    for (int which = 0; which < colorSettingCount; ++which)
        colorEditors_[which]->setDoubleValue(s.colorIntensity[which]);

    gammaHeader_->setActive(s.gammaActive);
    gamma_->setEditingEnabled(s.gammaEnabled);
    // With no curve the editor keeps the one it last showed.
    if (s.gamma)
        gamma_->setGamma(*s.gamma);

    timingHeader_->setActive(s.timingActive);
    videoDelay_->setDoubleValue(s.videoDelay);

    blurHeader_->setActive(s.blurActive);
    blurRadius_->setDoubleValue(s.blurRadius);
    // The radius and the border row hide together, both driven by blurControlsShown.
    setHiddenIfChanged(blurRadius_, !s.blurControlsShown);
    blurType_->selectItemWithTag(s.blurTypeTag);
    blurBorder_->setSelectedSegment(s.blurBorderIndex);
    setHiddenIfChanged(blurBorderRow_, !s.blurControlsShown);

    behaviorsHeader_->setActive(s.behaviorsActive);
    setHiddenIfChanged(keepStreamAliveRow_, !s.keepStreamAliveRowShown);
    keepStreamAlive_->setOn(s.keepStreamAliveOn);
    setHiddenIfChanged(proximityBlackoutRow_, !s.proximityBlackoutRowShown);
    proximityBlackout_->setOn(s.proximityBlackoutOn);
}

// The field shows what rename returns: the new name, or the layer's current name when the field
// was emptied.
void LayerInspectorPane::takeName() {
    name_->setText(qt(presenter_.rename(name_->text().toStdString())));
    name_->setModified(false);
}

} // namespace tandrel
