/*
 * Builds a popover with a selectable, word-wrapped plain-text label at most 480 pixels wide;
 * closing it deletes it.
 */
#include "ui/playermanager/TaskErrorReport.h"

#include "ui/controls/ScreenFit.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tandrel {

TaskErrorReport::TaskErrorReport(const QString& summary, QWidget* parent) : QFrame(parent, Qt::Popup) {
    setObjectName(QStringLiteral("errorReport"));
    setFrameShape(QFrame::StyledPanel);
    setAttribute(Qt::WA_DeleteOnClose);
    label_ = new QLabel(summary, this);
    label_->setObjectName(QStringLiteral("errorLabel"));
    // Players' messages are shown as they are, never as markup.
    label_->setTextFormat(Qt::PlainText);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label_->setMaximumWidth(480);
    label_->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->addWidget(label_);
}

void TaskErrorReport::showBelow(QWidget& anchor) {
    adjustSize();
    // adjustSize runs first so width() is final; the point centres the report under the anchor,
    // e.g. an anchor 100 by 40 with a 300-wide report gives (-100, 40) before mapping.
    move(anchor.mapToGlobal(QPoint(anchor.width() / 2 - width() / 2, anchor.height())));
    show();
    keepOnScreen(*this);
}

} // namespace tandrel
