#pragma once
// One numeric inspector row: name and status labels, a reset button shown while the value differs
// from the default, a slider over the row's transfer function, a stepper, the value field (C-locale
// text) and the minimum, middle and maximum labels. The owner configures it and writes the value;
// edits through the row's own parts emit valueEdited once per changed value, and reset emits it
// every time. Typed text that is no finite number is refused and the field shows the value again.
#include "ui/controls/FinishTyping.h"
#include "ui/controls/ValueEditorModel.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace tandrel {

class ScrollableSlider;

class ValueEditor final : public QWidget {
    Q_OBJECT

public:
    // `role` names the row's controls (objectName and accessible name).
    ValueEditor(const QString& name, const QString& role, QWidget* parent = nullptr);

    void setMinimumValue(double value);
    void setMaximumValue(double value);
    void setStepValue(double value);
    void setDefaultValue(double value);
    void setTransferFunction(TransferFunction transfer);

    double doubleValue() const { return model_.value(); }
    void setDoubleValue(double value);
    const ValueEditorModel& model() const { return model_; }

    QLabel* nameLabel() const { return name_; }
    QLabel* statusLabel() const { return status_; }
    QToolButton* resetButton() const { return reset_; }
    ScrollableSlider* slider() const { return slider_; }
    QToolButton* stepDownButton() const { return stepDown_; }
    QToolButton* stepUpButton() const { return stepUp_; }
    QLineEdit* valueField() const { return field_; }
    QLabel* minLabel() const { return min_; }
    QLabel* midLabel() const { return mid_; }
    QLabel* maxLabel() const { return max_; }

signals:
    void valueEdited(double value);

private:
    void updateRanges();
    void updateControls(KeepTyping keep = KeepTyping::no);
    void sendIf(bool changed);
    void takeText();

    ValueEditorModel model_;
    QLabel* name_;
    QLabel* status_;
    QToolButton* reset_;
    ScrollableSlider* slider_;
    QToolButton* stepDown_;
    QToolButton* stepUp_;
    QLineEdit* field_;
    QLabel* min_;
    QLabel* mid_;
    QLabel* max_;
};

} // namespace tandrel
