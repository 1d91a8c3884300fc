/*
 * Builds the gamma panel's widgets and keeps them as a view of GammaEditorModel. Every operator
 * action (a segment click, a slider move, a step button or a finished field) goes into the model.
 * updateRows then redraws all rows from the model's state. gammaEdited is emitted only when the
 * model reports that the curve changed. The owner's setGamma and setEditingEnabled also redraw,
 * but pass KeepTyping::yes.
 */
#include "ui/inspectors/GammaEditor.h"

#include "ui/controls/ControlRole.h"
#include "ui/controls/FinishTyping.h"
#include "ui/controls/QtText.h"
#include "ui/controls/ScrollableSlider.h"
#include "ui/controls/SegmentedControl.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>

namespace tandrel {
namespace {

// A step button moves the shown value by this amount. The model clamps the result to the point's
// range, so stepping past an end holds the value there.
constexpr double gammaStep = 0.01;

} // namespace

GammaEditor::GammaEditor(UserDefaults& defaults, QWidget* parent)
    : QWidget(parent), model_(defaults),
      points_(withRole(new SegmentedControl({tr("Black"), tr("Middle"), tr("White")}, this),
                       QStringLiteral("gammaPointControl"))),
      presets_(withRole(new QToolButton(this), QStringLiteral("gammaPresetsButton"))) {
    withRole(this, QStringLiteral("gammaEditor"));
    presets_->setText(tr("Presets"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(points_, 0, 0, 1, 4);
    grid->addWidget(presets_, 0, 4);
    // The master row's name starts empty; updateRows sets it to the selected point's title.
    const QString names[] = {QString(), tr("Red"), tr("Green"), tr("Blue")};
    const QString roles[] = {QStringLiteral("master"), QStringLiteral("red"), QStringLiteral("green"),
                             QStringLiteral("blue")};
    // Row 0 holds the point control in columns 0 to 3 and presets in column 4. Channel c takes
    // grid rows 1+2c (name) and 2+2c (controls); e.g. blue (3) takes rows 7 and 8.
    for (int channel = 0; channel < 4; ++channel) {
        Row row = makeRow(GammaChannel(channel), names[channel], roles[channel]);
        grid->addWidget(row.name, 1 + 2 * channel, 0, 1, 5);
        grid->addWidget(row.slider, 2 + 2 * channel, 0, 1, 2);
        grid->addWidget(row.stepDown, 2 + 2 * channel, 2);
        grid->addWidget(row.stepUp, 2 + 2 * channel, 3);
        grid->addWidget(row.field, 2 + 2 * channel, 4);
        rows_[std::size_t(channel)] = row;
    }
    const QString rangeRoles[] = {QStringLiteral("rangeMinLabel"), QStringLiteral("rangeMidLabel"),
                                  QStringLiteral("rangeMaxLabel")};
    const Qt::Alignment alignments[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    for (std::size_t label = 0; label < ranges_.size(); ++label) {
        ranges_[label] = withRole(new QLabel(this), rangeRoles[label]);
        ranges_[label]->setAlignment(alignments[label]);
    }
    auto* rangeRow = new QHBoxLayout;
    for (QLabel* label : ranges_)
        rangeRow->addWidget(label, 1);
    // Row 9 is the first row after blue's controls. The range labels span the slider's two
    // columns, so they sit under the slider.
    grid->addLayout(rangeRow, 9, 0, 1, 2);

    connect(points_, &SegmentedControl::segmentClicked, this, [this](int segment) {
        model_.selectSegment(segment);
        updateRows();
    });
    // The first fill shows the stored point and the model's starting curve before any owner load.
    updateRows();
}

GammaEditor::Row GammaEditor::makeRow(GammaChannel channel, const QString& name, const QString& role) {
    Row row{
        withRole(new QLabel(name, this), role + QStringLiteral("NameLabel")),
        withRole(new ScrollableSlider(this), role + QStringLiteral("Slider")),
        withRole(new QToolButton(this), role + QStringLiteral("StepDown")),
        withRole(new QToolButton(this), role + QStringLiteral("StepUp")),
        withRole(new QLineEdit(this), role + QStringLiteral("ValueField")),
    };
    row.stepDown->setArrowType(Qt::DownArrow);
    row.stepUp->setArrowType(Qt::UpArrow);
    row.field->setMaximumWidth(56);
    auto* slider = row.slider;
    // valueChanged comes from the slider's position, which is read back through doubleValue;
    // valueSent carries a double itself. Both go through take.
    connect(slider, &QSlider::valueChanged, this,
            [this, channel, slider] { take(channel, slider->doubleValue()); });
    connect(slider, &ScrollableSlider::valueSent, this,
            [this, channel](double value) { take(channel, value); });
    connect(row.stepDown, &QToolButton::clicked, this,
            [this, channel] { take(channel, model_.state().values[std::size_t(channel)] - gammaStep); });
    connect(row.stepUp, &QToolButton::clicked, this,
            [this, channel] { take(channel, model_.state().values[std::size_t(channel)] + gammaStep); });
    connect(row.field, &QLineEdit::editingFinished, this, [this, channel] { takeText(channel); });
    return row;
}

void GammaEditor::setGamma(const GammaCurve& gamma) {
    model_.setGamma(gamma);
    // Owner loads pass KeepTyping::yes to showText, unlike the redraws after the operator's own
    // edits.
    updateRows(KeepTyping::yes);
}

void GammaEditor::setEditingEnabled(bool enabled) {
    model_.setEnabled(enabled);
    updateRows(KeepTyping::yes);
}

void GammaEditor::take(GammaChannel channel, double value) {
    // Alt is read from the application's modifier state when the edit arrives. The model ignores
    // linking for the master channel.
    const bool linked = QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier);
    const bool changed = model_.takeValue(channel, value, linked);
    // Rows are redrawn even when nothing changed, so a clamped value shows as held. E.g. 1.7 typed
    // at the white point clamps to 1 and shows as 1.00.
    updateRows();
    if (changed)
        emit gammaEdited(model_.gamma());
}

void GammaEditor::takeText(GammaChannel channel) {
    bool parsed = false;
    // Text is parsed in the C locale, so it needs a decimal point whatever the system locale; this
    // matches the text valueText writes. Surrounding spaces are trimmed first.
    const double value = QLocale::c().toDouble(rows_[std::size_t(channel)].field->text().trimmed(), &parsed);
    if (parsed)
        take(channel, value);
    else
        updateRows(); // not a number: the field shows the value again
}

void GammaEditor::updateRows(KeepTyping keep) {
    const GammaEditorState state = model_.state();
    for (std::size_t channel = 0; channel < rows_.size(); ++channel) {
        const Row& row = rows_[channel];
        // While disabled, the sliders keep their last range and position, and the fields get the
        // model's empty texts.
        if (state.enabled) {
            row.slider->setDoubleRange(state.range.minimum, state.range.maximum);
            row.slider->setDoubleValue(state.values[channel]);
        }
        showText(*row.field, qt(state.valueTexts[channel]), keep);
        for (QWidget* control : {static_cast<QWidget*>(row.slider), static_cast<QWidget*>(row.stepDown),
                                 static_cast<QWidget*>(row.stepUp), static_cast<QWidget*>(row.field)})
            control->setEnabled(state.enabled);
    }
    // Only the master row's name follows the point; the colour rows keep their channel names.
    rows_[0].name->setText(qt(state.title));
    points_->setSelectedSegment(state.selectedSegment);
    for (std::size_t label = 0; label < ranges_.size(); ++label)
        ranges_[label]->setText(qt(state.rangeLabels[label]));
}

} // namespace tandrel
