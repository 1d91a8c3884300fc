/*
 * Builds a row of checkable tool buttons, one per cue, ahead of a chevron button. fit asks
 * CueSegmentsLayout which buttons the current width allows and which segment to mark, then applies
 * the answer. It runs after a rebuild, a resize, a choice and the menu closing. The mark comes
 * from the identifier in selectedCue_ rather than from the button group, so each fit sets it
 * again. The chevron's menu is filled when it opens, from the cues past the shown ones.
 */
#include "ui/window/CueSegmentedControl.h"

#include "ui/controls/QtText.h"
#include "ui/window/CueSegmentsLayout.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

namespace tandrel {

namespace {

// The gap between two segments.
constexpr int segmentSpacing = 1;
// The control yields to everything else in the toolbar down to this width.
constexpr int leastWidth = 80;

} // namespace

CueSegmentedControl::CueSegmentedControl(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(segmentSpacing);
    // The control takes any width it is given and hides what does not fit.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    group_ = new QButtonGroup(this);
    // The control keeps the mark itself: none may be marked, and the chevron takes part too.
    group_->setExclusive(false);
    chevron_ = new QToolButton(this);
    chevron_->setObjectName(QStringLiteral("cueOverflow"));
    chevron_->setArrowType(Qt::DownArrow);
    chevron_->setCheckable(true);
    // The chevron is exactly as wide as the room CueSegmentsLayout keeps for it, so the fit counts
    // agree with what is drawn.
    chevron_->setFixedWidth(int(CueSegmentsLayout::overflowWidth));
    chevron_->setPopupMode(QToolButton::InstantPopup);
    menu_ = new QMenu(chevron_);
    menu_->setObjectName(QStringLiteral("cueOverflowMenu"));
    chevron_->setMenu(menu_);
    connect(menu_, &QMenu::aboutToShow, this, [this] { fillMenu(); });
    // Opening the menu chooses nothing: the mark goes back where it was.
    connect(menu_, &QMenu::aboutToHide, this, [this] { fit(); });
    layout->addWidget(chevron_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    rebuild();
}

void CueSegmentedControl::setCues(std::vector<Cue> cues) {
    // Identical cues skip the rebuild, so the buttons and their marks stay as they are.
    if (cues == cues_)
        return;
    cues_ = std::move(cues);
    rebuild();
    updateGeometry();
}

int CueSegmentedControl::selectedCueIndex() const {
    auto found = std::find_if(cues_.begin(), cues_.end(),
                              [this](const Cue& cue) { return cue.identifier == selectedCue_; });
    // An empty selectedCue_ counts as no selection, even when some cue's identifier is empty.
    return selectedCue_.empty() || found == cues_.end() ? -1 : int(found - cues_.begin());
}

int CueSegmentedControl::segmentCount() const {
    return int(shown_) + (overflow_ ? 1 : 0);
}

QToolButton* CueSegmentedControl::segment(int index) const {
    // Index shown_ gives the chevron when it is visible.
    return std::size_t(index) < shown_ ? buttons_[std::size_t(index)] : overflow_ ? chevron_ : nullptr;
}

int CueSegmentedControl::selectedSegment() const {
    for (int index = 0; index < segmentCount(); ++index)
        if (segment(index)->isChecked())
            return index;
    return -1;
}

void CueSegmentedControl::rebuild() {
    for (auto* button : buttons_)
        delete button;
    buttons_.clear();
    QStringList labels;
    for (const auto& cue : cues_)
        labels << qtTitle(cue.name);
    const bool none = labels.isEmpty();
    // With no cues, a single placeholder button is built and the whole control is disabled.
    if (none)
        labels << tr("No Cues");
    auto* row = static_cast<QHBoxLayout*>(layout());
    for (const QString& label : labels) {
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("cueSegment"));
        button->setText(label);
        button->setCheckable(true);
        QFont font = button->font();
        font.setWeight(QFont::Medium);
        button->setFont(font);
        // Each button captures its build-time position. Every change of cues rebuilds the row, so
        // these positions match cues_.
        const int index = int(buttons_.size());
        group_->addButton(button, index);
        connect(button, &QToolButton::clicked, this, [this, index] { choose(index); });
        // The buttons are inserted at their index, which keeps them ahead of the chevron that was
        // added first.
        row->insertWidget(index, button);
        buttons_.push_back(button);
    }
    setEnabled(!none);
    fit();
}

void CueSegmentedControl::fit() {
    std::vector<double> widths;
    // This walks cues_, not buttons_, so the placeholder adds no width and the layout receives an
    // empty list. shown_ is forced to 1 below so the placeholder stays visible.
    for (std::size_t index = 0; index < cues_.size(); ++index)
        widths.push_back(buttons_[index]->sizeHint().width() + segmentSpacing);
    const auto layout = CueSegmentsLayout::fit(widths, width(), selectedCueIndex());
    shown_ = cues_.empty() ? 1 : layout.shownCues;
    overflow_ = layout.hasOverflow;
    for (std::size_t index = 0; index < buttons_.size(); ++index) {
        buttons_[index]->setVisible(index < shown_);
        buttons_[index]->setChecked(int(index) == layout.selectedSegment);
    }
    chevron_->setVisible(overflow_);
    // For example, with six cues, room for three and cue 4 selected, the layout returns
    // selectedSegment 3, which equals shown_, so the chevron is checked.
    chevron_->setChecked(overflow_ && layout.selectedSegment == int(shown_));
}

void CueSegmentedControl::choose(int cueIndex) {
    // A click on the placeholder (index 0 with no cues) only restores the marks and does not call
    // the owner.
    if (std::size_t(cueIndex) >= cues_.size()) {
        fit();
        return;
    }
    selectedCue_ = cues_[std::size_t(cueIndex)].identifier;
    fit();
    // The owner is told on every choice, including choosing the cue that is already marked.
    if (cueChosen)
        cueChosen(selectedCue_);
}

void CueSegmentedControl::fillMenu() {
    menu_->clear();
    const int selected = selectedCueIndex();
    // The menu lists only the cues hidden behind the chevron, each checked when it is the selected
    // cue and carrying its cue index as data.
    for (std::size_t index = shown_; index < cues_.size(); ++index) {
        QAction* item = menu_->addAction(qtTitle(cues_[index].name));
        item->setCheckable(true);
        item->setChecked(int(index) == selected);
        item->setData(int(index));
        connect(item, &QAction::triggered, this, [this, index] { choose(int(index)); });
    }
}

QSize CueSegmentedControl::sizeHint() const {
    // The room of every cue; the toolbar may give less, and the control shrinks into it.
    int width = 0, height = chevron_->sizeHint().height();
    for (auto* button : buttons_) {
        width += button->sizeHint().width() + segmentSpacing;
        height = std::max(height, button->sizeHint().height());
    }
    return {std::max(width, leastWidth), height};
}

QSize CueSegmentedControl::minimumSizeHint() const {
    return {leastWidth, sizeHint().height()};
}

void CueSegmentedControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // fit runs after the base handler, so width() is already the new width.
    fit();
}

} // namespace tandrel
