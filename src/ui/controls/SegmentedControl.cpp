/*
 * Builds a row of checkable tool buttons, one per label, in a margin-less horizontal layout, and
 * reports each click by the button's index through segmentClicked. A click's own toggle is undone
 * in its handler, so the checked state changes only through setSelectedSegment, which the owner
 * calls from its model; selectedSegment reads back the first checked button.
 */
#include "ui/controls/SegmentedControl.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace tandrel {

SegmentedControl::SegmentedControl(const QStringList& labels, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    setLabels(labels);
}

int SegmentedControl::selectedSegment() const {
    for (std::size_t index = 0; index < buttons_.size(); ++index)
        if (buttons_[index]->isChecked())
            return int(index);
    return -1;
}

// Any segment outside 0...count()-1, such as -1, unchecks every button.
void SegmentedControl::setSelectedSegment(int segment) {
    for (std::size_t index = 0; index < buttons_.size(); ++index)
        buttons_[index]->setChecked(int(index) == segment);
}

// `segment` must lie within 0...count()-1.
QString SegmentedControl::label(int segment) const {
    return buttons_[std::size_t(segment)]->text();
}

void SegmentedControl::setLabel(int segment, const QString& label) {
    buttons_[std::size_t(segment)]->setText(label);
}

void SegmentedControl::setLabels(const QStringList& labels) {
    // Deleting each old button also takes it out of the layout, so the new buttons start from the
    // left.
    for (auto* button : buttons_)
        delete button;
    buttons_.clear();
    for (const QString& text : labels) {
        auto* button = new QToolButton(this);
        button->setText(text);
        button->setCheckable(true);
        button->setAutoRaise(false);
        // The index is the button's place before push_back, so segments are numbered 0, 1, 2... in
        // label order.
        const int index = int(buttons_.size());
        // The owner sets the selection from the model; a click alone does not keep it.
        connect(button, &QToolButton::clicked, this, [this, button, index] {
            // Qt has already toggled a checkable button when clicked fires; flipping it back
            // undoes that, so a click on an unchecked segment 2 leaves it unchecked and only emits
            // segmentClicked(2).
            button->setChecked(!button->isChecked());
            emit segmentClicked(index);
        });
        layout()->addWidget(button);
        buttons_.push_back(button);
    }
}

} // namespace tandrel
