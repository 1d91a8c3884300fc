/*
 * A section header in a stack of rows: the rows of its parent's box layout that share its tag
 * belong to it, and collapsing hides them. The open or collapsed state is kept in the user
 * defaults under a key built from the parent's tag and its own; awake() reads it back and each
 * toggle writes it. A left click anywhere on the header goes through the disclosure button, and
 * being active tints the header's parts and shows the reset button.
 */
#include "ui/controls/SectionHeaderView.h"

#include "model/foundation/UserDefaults.h"
#include "model/foundation/coding/Coding.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

namespace tandrel {

int viewTag(const QWidget* widget) {
    QVariant tag = widget ? widget->property("tag") : QVariant();
    // A widget without a tag property answers -1.
    return tag.isValid() ? tag.toInt() : -1;
}

void setViewTag(QWidget* widget, int tag) {
    widget->setProperty("tag", tag);
}

std::string sectionStateKey(int parentTag, int headerTag) {
    // E.g. parent tag 2 and header tag 5 give "Sec#2.5"; a header without a parent gives
    // "Sec#-1.5".
    return "Sec#" + std::to_string(parentTag) + "." + std::to_string(headerTag);
}

SectionHeaderView::SectionHeaderView(UserDefaults& defaults, const QString& title, int tag, QWidget* parent)
    : QWidget(parent), defaults_(defaults) {
    setViewTag(this, tag);
    setObjectName(QStringLiteral("sectionHeader"));
    setAccessibleName(title);
    disclosure_ = new QToolButton(this);
    disclosure_->setObjectName(QStringLiteral("disclosureButton"));
    disclosure_->setAccessibleName(QStringLiteral("Show ") + title);
    disclosure_->setCheckable(true);
    disclosure_->setAutoRaise(true);
    header_ = new QLabel(title, this);
    header_->setObjectName(QStringLiteral("headerLabel"));
    QFont bold = header_->font();
    bold.setBold(true);
    header_->setFont(bold);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("statusLabel"));
    reset_ = new QToolButton(this);
    reset_->setObjectName(QStringLiteral("resetButton"));
    reset_->setAccessibleName(QStringLiteral("Reset ") + title);
    reset_->setText(QStringLiteral("Reset"));
    reset_->setAutoRaise(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->addWidget(disclosure_);
    layout->addWidget(header_);
    layout->addStretch(1);
    layout->addWidget(status_);
    layout->addWidget(reset_);
    connect(disclosure_, &QToolButton::clicked, this, [this] { toggleCollapse(); });
}

void SectionHeaderView::mousePressEvent(QMouseEvent* event) {
    // Accepting the left press is what makes Qt deliver its release to this header.
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void SectionHeaderView::mouseReleaseEvent(QMouseEvent* event) {
    // Through the triangle, so that whoever follows its clicks hears of this one too.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        disclosure_->click();
    else
        QWidget::mouseReleaseEvent(event);
}

std::string SectionHeaderView::stateDefaultsKey() const {
    return sectionStateKey(parentWidget() ? viewTag(parentWidget()) : -1, viewTag(this));
}

void SectionHeaderView::awake() {
    // collapsed_ is set to the negation of the stored value, so the check in applyCollapse never
    // finds a disagreement here and waking leaves the stored value as it was.
    collapsed_ = !defaults_.boolForKey(stateDefaultsKey());
    applyCollapse(true);
    active_ = false;
    updateActiveAppearance();
    initialized_ = true;
    status_->clear();
}

void SectionHeaderView::toggleCollapse() {
    collapsed_ = !collapsed_;
    applyCollapse(true);
}

void SectionHeaderView::applyCollapse(bool persist) {
    // A hidden header hides its rows even when it is open.
    updateRows(collapsed_ || isHidden());
    if (!persist)
        return;
    // Stored YES means open: write only where the stored state disagrees.
    std::string key = stateDefaultsKey();
    if (defaults_.boolForKey(key) == collapsed_)
        defaults_.set(key, !collapsed_);
}

void SectionHeaderView::updateRows(bool hide) {
    disclosure_->setChecked(!collapsed_);
    disclosure_->setArrowType(collapsed_ ? Qt::RightArrow : Qt::DownArrow);
    // Only a box layout is searched; rows in any other layout are left alone.
    auto* stack = parentWidget() ? qobject_cast<QBoxLayout*>(parentWidget()->layout()) : nullptr;
    if (!stack)
        return;
    const int tag = viewTag(this);
    for (int at = 0; at < stack->count(); ++at) {
        QWidget* row = stack->itemAt(at)->widget();
        if (!row || row == this || viewTag(row) != tag)
            continue;
        // Only rows whose state differs are touched, sparing needless show and hide events.
        if (row->isHidden() != hide)
            row->setHidden(hide);
    }
}

void SectionHeaderView::setVisible(bool visible) {
    QWidget::setVisible(visible);
    // Showing the header brings back the rows only of an open section, while hiding it hides them
    // all; its separator, when one is set, follows the header.
    updateRows(collapsed_ || !visible);
    if (separator_ && separator_->isHidden() == visible)
        separator_->setHidden(!visible);
}

void SectionHeaderView::setActive(bool active) {
    active_ = active;
    updateActiveAppearance();
}

void SectionHeaderView::updateActiveAppearance() {
    const QPalette& colours = palette();
    // Inactive, every part is drawn in the placeholder colour; active, the title parts take the
    // highlight colour and the status takes the text colour.
    QColor tint = active_ ? colours.color(QPalette::Highlight) : colours.color(QPalette::PlaceholderText);
    QColor status = active_ ? colours.color(QPalette::Text) : colours.color(QPalette::PlaceholderText);
    // Each widget's own palette is changed one role at a time, so its other colours stay.
    auto paint = [](QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
        QPalette own = widget->palette();
        own.setColor(role, colour);
        widget->setPalette(own);
    };
    paint(disclosure_, QPalette::ButtonText, tint);
    paint(reset_, QPalette::ButtonText, tint);
    paint(header_, QPalette::WindowText, tint);
    paint(status_, QPalette::WindowText, status);
    // The reset button shows only while the header is active.
    if (reset_->isHidden() == active_)
        reset_->setHidden(!active_);
}

} // namespace tandrel
