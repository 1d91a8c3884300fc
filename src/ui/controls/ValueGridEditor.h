#pragma once
// A grid of numbers edited as one control: every editable cell is a value field, optionally with a
// stepper, behind its own numeric row model (parsing, range, step, default). valuesEdited is sent
// whenever the operator changes a cell; the owner then reads every value in row-major order. Label
// and empty cells hold no value.
#include "ui/controls/FinishTyping.h"
#include "ui/controls/ValueGridModel.h"

#include <QWidget>

#include <vector>

class QLineEdit;
class QToolButton;

namespace tandrel {

struct ValueGridCell {
    enum class Kind { empty, label, field, steppedField };
    Kind kind = Kind::empty;
    // A label's text; a field's role (its objectName and accessible name).
    QString text;
};

class ValueGridEditor final : public QWidget {
    Q_OBJECT

public:
    // `rows` of cells, laid out as given.
    explicit ValueGridEditor(const std::vector<std::vector<ValueGridCell>>& rows, QWidget* parent = nullptr);

    std::size_t editorCount() const { return cells_.size(); }
    const ValueEditorModel& editor(std::size_t index) const { return model_.editor(index); }
    QLineEdit* field(std::size_t index) const { return cells_[index].field; }
    // None for a cell without stepper.
    QToolButton* stepUpButton(std::size_t index) const { return cells_[index].stepUp; }
    QToolButton* stepDownButton(std::size_t index) const { return cells_[index].stepDown; }

    // The owner's writes: none sends valuesEdited.
    void setValues(const std::vector<double>& values);
    void setMinimumValues(const std::vector<double>& values);
    void setMaximumValues(const std::vector<double>& values);
    void setStepValue(std::size_t index, double step) { model_.editor(index).setStepValue(step); }
    void setDefaultValue(std::size_t index, double value);
    std::vector<double> values() const { return model_.values(); }

    // Every cell back to its default, in order, each followed by valuesEdited.
    void resetValues();

signals:
    void valuesEdited();

private:
    struct Cell {
        QLineEdit* field = nullptr;
        QToolButton* stepDown = nullptr;
        QToolButton* stepUp = nullptr;
    };

    QWidget* makeCell(const ValueGridCell& cell);
    void step(std::size_t index, double by);
    void takeText(std::size_t index);
    void showValue(std::size_t index, KeepTyping keep = KeepTyping::no);

    ValueGridModel model_;
    std::vector<Cell> cells_;
};

} // namespace tandrel
