#pragma once
// The gamma panel of the player and layer inspectors: a segmented control choosing the black,
// middle or white point, a presets button, and one row per channel (master, red, green, blue) with
// a slider, a stepper and the value field. Alt held while a colour row is edited moves the other
// two colour rows by as much. The owner loads curves with setGamma (which tells nothing) and writes
// what gammaEdited reports.
#include "ui/controls/FinishTyping.h"
#include "ui/inspectors/GammaEditorModel.h"

#include <QWidget>

#include <array>

class QLabel;
class QLineEdit;
class QToolButton;

namespace tandrel {

class ScrollableSlider;
class SegmentedControl;

class GammaEditor final : public QWidget {
    Q_OBJECT

public:
    explicit GammaEditor(UserDefaults& defaults, QWidget* parent = nullptr);

    const GammaCurve& gamma() const { return model_.gamma(); }
    void setGamma(const GammaCurve& gamma);
    // Off while the owner has nothing to edit: the rows are disabled and show no values.
    void setEditingEnabled(bool enabled);
    const GammaEditorModel& model() const { return model_; }

    struct Row {
        QLabel* name;
        ScrollableSlider* slider;
        QToolButton* stepDown;
        QToolButton* stepUp;
        QLineEdit* field;
    };
    const Row& row(GammaChannel channel) const { return rows_[std::size_t(channel)]; }
    SegmentedControl* pointControl() const { return points_; }
    QToolButton* presetsButton() const { return presets_; }
    std::array<QLabel*, 3> rangeLabels() const { return ranges_; }

signals:
    // The operator changed the curve.
    void gammaEdited(const tandrel::GammaCurve& gamma);

private:
    Row makeRow(GammaChannel channel, const QString& name, const QString& role);
    void take(GammaChannel channel, double value);
    void takeText(GammaChannel channel);
    void updateRows(KeepTyping keep = KeepTyping::no);

    GammaEditorModel model_;
    SegmentedControl* points_;
    QToolButton* presets_;
    std::array<Row, 4> rows_{};
    std::array<QLabel*, 3> ranges_{};
};

} // namespace tandrel
