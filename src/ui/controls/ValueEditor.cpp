/*
 * Builds the numeric row's widgets around one ValueEditorModel and keeps them in step with it.
 * Each edit made through the slider, stepper or field goes to one of the model's take methods,
 * then sendIf redraws the controls and emits valueEdited only when the model reports a change.
 * Reset emits unconditionally. The owner's setters write the model and redraw but never emit.
 * Range and transfer changes go through updateRanges, which sets the slider's range and then
 * redraws the value.
 */
#include "ui/controls/ValueEditor.h"

#include "ui/controls/ControlRole.h"
#include "ui/controls/FinishTyping.h"
#include "ui/controls/QtText.h"
#include "ui/controls/ScrollableSlider.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace tandrel {
namespace {

QString numberText(double value) {
    return qt(ValueEditorModel::text(value));
}

} // namespace

ValueEditor::ValueEditor(const QString& name, const QString& role, QWidget* parent)
    : QWidget(parent), name_(withRole(new QLabel(name, this), role + QStringLiteral("Name"))),
      status_(withRole(new QLabel(this), role + QStringLiteral("Status"))),
      reset_(withRole(new QToolButton(this), role + QStringLiteral("Reset"))),
      slider_(withRole(new ScrollableSlider(this), role + QStringLiteral("Slider"))),
      stepDown_(withRole(new QToolButton(this), role + QStringLiteral("StepDown"))),
      stepUp_(withRole(new QToolButton(this), role + QStringLiteral("StepUp"))),
      field_(withRole(new QLineEdit(this), role + QStringLiteral("Field"))),
      min_(withRole(new QLabel(this), role + QStringLiteral("Minimum"))),
      mid_(withRole(new QLabel(this), role + QStringLiteral("Middle"))),
      max_(withRole(new QLabel(this), role + QStringLiteral("Maximum"))) {
    withRole(this, role);
    reset_->setText(QStringLiteral("↺"));
    reset_->setToolTip(tr("Reset"));
    stepDown_->setArrowType(Qt::DownArrow);
    stepUp_->setArrowType(Qt::UpArrow);
    field_->setMaximumWidth(64);
    mid_->setAlignment(Qt::AlignHCenter);
    max_->setAlignment(Qt::AlignRight);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(name_, 0, 0);
    grid->addWidget(status_, 0, 1);
    grid->addWidget(reset_, 0, 2, Qt::AlignRight);
    grid->addWidget(slider_, 1, 0, 1, 3);
    grid->addWidget(stepDown_, 1, 3);
    grid->addWidget(stepUp_, 1, 4);
    grid->addWidget(field_, 1, 5);
    grid->addWidget(min_, 2, 0);
    grid->addWidget(mid_, 2, 1);
    grid->addWidget(max_, 2, 2);

    // valueChanged carries the slider's integer position, so the lambda reads the double position
    // instead. This signal and valueSent both go through takeSliderPosition, and a position
    // already taken reports no change, so no second valueEdited follows.
    connect(slider_, &QSlider::valueChanged, this,
            [this] { sendIf(model_.takeSliderPosition(slider_->doubleValue())); });
    connect(slider_, &ScrollableSlider::valueSent, this,
            [this](double position) { sendIf(model_.takeSliderPosition(position)); });
    // The stepper starts from the stored value and moves one step, and the result is held in the
    // range: value 0.95, step 0.1 and maximum 1 give 1.05 on Up, stored as 1.
    connect(stepDown_, &QToolButton::clicked, this,
            [this] { sendIf(model_.takeStepperValue(model_.value() - model_.stepValue())); });
    connect(stepUp_, &QToolButton::clicked, this,
            [this] { sendIf(model_.takeStepperValue(model_.value() + model_.stepValue())); });
    connect(field_, &QLineEdit::editingFinished, this, &ValueEditor::takeText);
    // The controls are redrawn before the signal, so an owner that reads the row sees the default
    // already shown.
    connect(reset_, &QToolButton::clicked, this, [this] {
        model_.reset();
        updateControls();
        emit valueEdited(model_.value());
    });
    updateRanges();
}

void ValueEditor::setMinimumValue(double value) {
    model_.setMinimumValue(value);
    updateRanges();
}

void ValueEditor::setMaximumValue(double value) {
    model_.setMaximumValue(value);
    updateRanges();
}

// No redraw here: the step is shown nowhere and only matters on the next stepper click.
void ValueEditor::setStepValue(double value) {
    model_.setStepValue(value);
}

// Redraws because isActive compares the value with the default, and that decides the reset button
// and the label colours.
void ValueEditor::setDefaultValue(double value) {
    model_.setDefaultValue(value);
    updateControls();
}

void ValueEditor::setTransferFunction(TransferFunction transfer) {
    model_.setTransferFunction(transfer);
    updateRanges();
}

// The owner's write emits nothing and passes KeepTyping::yes to showText, unlike the row's own
// edits.
void ValueEditor::setDoubleValue(double value) {
    model_.setValue(value);
    updateControls(KeepTyping::yes);
}

void ValueEditor::updateRanges() {
    // The slider's range is the transfer function applied to the value range: an exp2 row over 0.5
    // to 8 gets a slider from -1 to 3.
    slider_->setDoubleRange(model_.sliderMinimum(), model_.sliderMaximum());
    min_->setText(numberText(model_.minimumValue()));
    mid_->setText(numberText(model_.middleValue()));
    max_->setText(numberText(model_.maximumValue()));
    updateControls();
}

void ValueEditor::updateControls(KeepTyping keep) {
    showText(*field_, numberText(model_.value()), keep);
    slider_->setDoubleValue(model_.sliderPosition(model_.value()));
    const bool active = model_.isActive();
    // Visibility is only touched when it disagrees with the state, that is, when the button is
    // hidden while active or shown while inactive.
    if (reset_->isHidden() == active)
        reset_->setHidden(!active);
    const QPalette::ColorRole role = active ? QPalette::Highlight : QPalette::PlaceholderText;
    name_->setForegroundRole(role);
    status_->setForegroundRole(active ? QPalette::WindowText : QPalette::PlaceholderText);
}

void ValueEditor::sendIf(bool changed) {
    // Redraws even when nothing changed, so a refused or clamped entry is replaced by the stored
    // value: typing 5 into a row already at its maximum 1 leaves 1 in the field and emits nothing.
    updateControls();
    if (changed)
        emit valueEdited(model_.value());
}

void ValueEditor::takeText() {
    const auto edit = model_.takeText(field_->text().toStdString());
    // Refused text and unchanged text both end without valueEdited.
    sendIf(edit == ValueEditorModel::TextEdit::changed);
}

} // namespace tandrel
