#pragma once
// A row of buttons of which at most one is selected (or none): the toolbar's track, cue and
// inspector controls. Clicking a segment reports its index; the owner decides the selection.
#include <QWidget>

#include <vector>

class QToolButton;

namespace tandrel {

class SegmentedControl final : public QWidget {
    Q_OBJECT

public:
    explicit SegmentedControl(const QStringList& labels = {}, QWidget* parent = nullptr);

    int count() const { return int(buttons_.size()); }
    // -1: none.
    int selectedSegment() const;
    void setSelectedSegment(int segment);
    QString label(int segment) const;
    void setLabel(int segment, const QString& label);
    // Replaces the segments (the selection goes).
    void setLabels(const QStringList& labels);
    QToolButton* segment(int index) const { return buttons_[std::size_t(index)]; }

signals:
    void segmentClicked(int segment);

private:
    std::vector<QToolButton*> buttons_;
};

} // namespace tandrel
