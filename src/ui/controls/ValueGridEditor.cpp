/*
 * Builds the grid's widgets from the cell description and ties each editable cell to its
 * ValueEditorModel by index. Editable cells are numbered in the order they are made, which is
 * row-major, and that number is both the cells_ index and the model's editor index. Stepper clicks
 * and finished field edits go to step and takeText, which take the value, redraw that one field
 * and emit valuesEdited when the model reports a change.
 */
#include "ui/controls/ValueGridEditor.h"

#include "ui/controls/ControlRole.h"
#include "ui/controls/FinishTyping.h"
#include "ui/controls/QtText.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace tandrel {

ValueGridEditor::ValueGridEditor(const std::vector<std::vector<ValueGridCell>>& rows, QWidget* parent)
    : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    for (std::size_t row = 0; row < rows.size(); ++row)
        for (std::size_t column = 0; column < rows[row].size(); ++column)
            if (QWidget* cell = makeCell(rows[row][column]))
                grid->addWidget(cell, int(row), int(column));
    // The model is sized only after every cell is made, because only then is the number of
    // editable cells known; showValue needs the model and cells_ to have the same count.
    model_ = ValueGridModel(cells_.size());
    for (std::size_t index = 0; index < cells_.size(); ++index)
        showValue(index);
}

QWidget* ValueGridEditor::makeCell(const ValueGridCell& cell) {
    switch (cell.kind) {
    case ValueGridCell::Kind::empty:
        return nullptr;
    case ValueGridCell::Kind::label:
        return new QLabel(cell.text, this);
    case ValueGridCell::Kind::field:
    case ValueGridCell::Kind::steppedField:
        break;
    }
    // Taken before the push below, so the index is this cell's place in cells_: rows {label,
    // field, field} and {empty, steppedField} give indices 0, 1 and 2.
    const std::size_t index = cells_.size();
    auto* box = new QWidget(this);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Cell made;
    made.field = withRole(new QLineEdit(box), cell.text);
    made.field->setMaximumWidth(64);
    layout->addWidget(made.field);
    connect(made.field, &QLineEdit::editingFinished, this, [this, index] { takeText(index); });
    if (cell.kind == ValueGridCell::Kind::steppedField) {
        made.stepDown = withRole(new QToolButton(box), cell.text + QStringLiteral("StepDown"));
        made.stepUp = withRole(new QToolButton(box), cell.text + QStringLiteral("StepUp"));
        made.stepDown->setArrowType(Qt::DownArrow);
        made.stepUp->setArrowType(Qt::UpArrow);
        layout->addWidget(made.stepDown);
        layout->addWidget(made.stepUp);
        connect(made.stepDown, &QToolButton::clicked, this, [this, index] { step(index, -1); });
        connect(made.stepUp, &QToolButton::clicked, this, [this, index] { step(index, 1); });
    }
    cells_.push_back(made);
    return box;
}

void ValueGridEditor::setValues(const std::vector<double>& values) {
    // ValueGridModel's list rules apply, so a shorter list repeats its last element. The fields
    // are redrawn and nothing is emitted.
    model_.setValues(values);
    for (std::size_t index = 0; index < cells_.size(); ++index)
        showValue(index, KeepTyping::yes);
}

void ValueGridEditor::setMinimumValues(const std::vector<double>& values) {
    // Ranges are stored without redrawing or clamping the current values; a new range takes effect
    // from the next stepper or typed edit.
    model_.setMinimumValues(values);
}

void ValueGridEditor::setMaximumValues(const std::vector<double>& values) {
    model_.setMaximumValues(values);
}

void ValueGridEditor::setDefaultValue(std::size_t index, double value) {
    // Not redrawn, since the grid shows no default.
    model_.editor(index).setDefaultValue(value);
}

void ValueGridEditor::resetValues() {
    for (std::size_t index = 0; index < cells_.size(); ++index) {
        model_.editor(index).reset();
        showValue(index);
        // The signal is sent once per cell, changed or not, and from inside the loop: a grid of
        // four fields emits four times, and at the first signal only cell 0 has been reset.
        emit valuesEdited();
    }
}

void ValueGridEditor::step(std::size_t index, double by) {
    auto& editor = model_.editor(index);
    // The result is held in the range: value 0.2, step 0.5 and minimum 0 give -0.3 on Down, stored
    // as 0.
    const bool changed = editor.takeStepperValue(editor.value() + by * editor.stepValue());
    showValue(index);
    if (changed)
        emit valuesEdited();
}

void ValueGridEditor::takeText(std::size_t index) {
    const auto edit = model_.editor(index).takeText(cells_[index].field->text().toStdString());
    // Redrawn whatever the outcome, so refused text gives way to the stored value.
    showValue(index);
    if (edit == ValueEditorModel::TextEdit::changed)
        emit valuesEdited();
}

void ValueGridEditor::showValue(std::size_t index, KeepTyping keep) {
    // Uses the same shortest C-locale text as ValueEditor.
    showText(*cells_[index].field, qt(ValueEditorModel::text(model_.editor(index).value())), keep);
}

} // namespace tandrel
