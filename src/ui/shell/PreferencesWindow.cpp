/*
 * Shows the preference panes one at a time under a tab bar, each in a scroll area, with the window
 * resized to fit the pane shown. The constructor measures every pane and then selects the index
 * saved in the defaults. selectPane is the one path for a switch, from the tab bar or the saved
 * index: it resizes around the switch, growing before it and applying the pane's size after, then
 * saves the index. resizeEvent keeps the heights the user gives resizable panes, skipping the
 * window's own resizes, which resizeForPane marks with resizing_.
 */
#include "ui/shell/PreferencesWindow.h"
#include "model/foundation/coding/Coding.h"

#include "app/ApplicationSettings.h"
#include "model/foundation/UserDefaults.h"
#include "ui/controls/ScreenFit.h"

#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace tandrel {

PreferencesWindow::PreferencesWindow(UserDefaults& defaults, std::vector<PreferencesPane> panes,
                                     QWidget* parent)
    : QWidget(parent, Qt::Window), defaults_(defaults), panes_(std::move(panes)) {
    setObjectName(QStringLiteral("preferencesWindow"));
    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("preferenceTabs"));
    tabs_->setAccessibleName(QStringLiteral("Preference panes"));
    tabs_->setExpanding(false);
    stack_ = new QStackedWidget(this);
    for (const auto& pane : panes_) {
        tabs_->addTab(pane.label);
        // The largest of the hint, the minimum hint and the minimum size, so no pane is sized
        // below what it asks for.
        QSize fitting = pane.view->sizeHint()
                            .expandedTo(pane.view->minimumSizeHint())
                            .expandedTo(pane.view->minimumSize());
        // All panes share the widest width; heights are kept per pane.
        fittingWidth_ = std::max(fittingWidth_, fitting.width());
        fittingHeights_.push_back(fitting.height());
        // On a screen too small for the pane the window stays on the screen and the pane scrolls.
        auto* scroller = new QScrollArea(stack_);
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setWidgetResizable(true);
        scroller->setWidget(pane.view);
        stack_->addWidget(scroller);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tabs_, 0, Qt::AlignHCenter);
    layout->addWidget(stack_, 1);
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) { selectPane(index); });
    // A saved index out of range falls back to pane 0 in selectPane.
    selectPane(static_cast<int>(defaults_.integerForKey(preferenceTabIndexKey)));
}

int PreferencesWindow::fittingHeight(int index) const {
    return index >= 0 && index < static_cast<int>(fittingHeights_.size()) ? fittingHeights_[index] : 0;
}

int PreferencesWindow::contentHeightFor(int paneHeight) const {
    return tabs_->sizeHint().height() + paneHeight;
}

QSize PreferencesWindow::room() const {
    const QRect available = availableScreenArea(*this);
    // No screen area known: no limit.
    if (available.isEmpty())
        return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    return (available.size() - windowDecoration(*this)).expandedTo(minimumSizeHint());
}

void PreferencesWindow::showWindow() {
    // Placed only when first shown; a window already up stays where it is.
    if (!isVisible())
        move(fittedWindowGeometry(size(), windowDecoration(*this), availableScreenArea(*this)).topLeft());
    show();
    raise();
    activateWindow();
}

void PreferencesWindow::selectPane(int index) {
    if (panes_.empty())
        return;
    if (index < 0 || index >= static_cast<int>(panes_.size()))
        index = 0;
    // Nothing to do only when both selected_ and the stack already show this pane.
    if (index == selected_ && stack_->currentIndex() == index)
        return;
    // The first selection has no earlier pane, so its size is applied outright rather than only
    // grown.
    resizeForPane(index, selected_ < 0 ? Phase::none : Phase::beforeSelection);
    selected_ = index;
    {
        // Keeps setCurrentIndex from signalling currentChanged back into selectPane.
        QSignalBlocker blocker(tabs_);
        tabs_->setCurrentIndex(index);
    }
    stack_->setCurrentIndex(index);
    resizeForPane(index, Phase::afterSelection);
    setWindowTitle(panes_[index].label);
    setAccessibleName(QStringLiteral("Preferences: ") + panes_[index].label);
    // Written only on a change, so restoring the saved index writes nothing.
    if (defaults_.integerForKey(preferenceTabIndexKey) != index)
        defaults_.set(preferenceTabIndexKey, index);
}

void PreferencesWindow::resizeForPane(int index, Phase phase) {
    const auto& pane = panes_[index];
    const QSize fitting = room();
    const int width = std::min(fittingWidth_, fitting.width());
    // E.g. a pane fitting 300 high under a 30-high tab bar needs 330; in a room 280 high it gets
    // 280 and scrolls.
    const int least = std::min(contentHeightFor(fittingHeight(index)), fitting.height());
    int current = height();
    int target = least;
    // A resizable pane goes back to the height last given it, still capped by the room.
    if (pane.resizable) {
        if (auto changed = changedHeights_.find(index); changed != changedHeights_.end())
            target = std::min(changed->second, fitting.height());
    }
    // Only growing happens before the switch; after it the pane's size is applied, which shrinks.
    if (phase == Phase::beforeSelection && target <= current)
        return;
    // Marks these resizes as the window's own, so resizeEvent does not take them for the user's.
    resizing_ = true;
    // A window's position is its top-left corner: the top edge stays where it is.
    if (pane.resizable) {
        setMinimumSize(width, least);
        setMaximumSize(width, QWIDGETSIZE_MAX);
        resize(width, target);
    } else {
        setFixedSize(width, target);
    }
    // The top edge stays where it is as long as the window still fits below it.
    if (isVisible())
        keepOnScreen(*this);
    resizing_ = false;
}

void PreferencesWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Remembers the height of a user resize of a resizable pane, keyed by the pane's index.
    if (!resizing_ && selected_ >= 0 && panes_[selected_].resizable)
        changedHeights_[selected_] = event->size().height();
}

} // namespace tandrel
