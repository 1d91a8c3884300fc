/*
 * Builds the bar once, hidden: a wrapping label beside a close button in one row, both drawn in
 * the tooltip colours. showMessage replaces the text, names the bar after it for accessibility and
 * shows it.
 */
#include "ui/controls/NoticeBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace tandrel {

NoticeBar::NoticeBar(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("noticeBar"));
    setFrameShape(QFrame::StyledPanel);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    // With auto-fill on, the tooltip roles give the bar its own background apart from the
    // window's.
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("noticeText"));
    text_->setWordWrap(true);
    text_->setForegroundRole(QPalette::ToolTipText);
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("noticeCloseButton"));
    close_->setText(QStringLiteral("✕"));
    close_->setAccessibleName(QStringLiteral("Close"));
    close_->setAutoRaise(true);
    close_->setFocusPolicy(Qt::NoFocus);
    // Clicking only hides the bar; the text stays, so message() still returns it afterwards.
    connect(close_, &QToolButton::clicked, this, &QWidget::hide);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 4, 4);
    layout->addWidget(text_, 1);
    layout->addWidget(close_, 0, Qt::AlignTop);
    hide();
}

void NoticeBar::showMessage(const QString& message) {
    text_->setText(message);
    setAccessibleName(message);
    show();
}

QString NoticeBar::message() const {
    return text_->text();
}

} // namespace tandrel
