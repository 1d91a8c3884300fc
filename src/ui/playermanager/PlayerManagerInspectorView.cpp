/*
 * Shows the selected servers' details, computed by InspectorState::of, in read-only line edits
 * inside a scroll area. When there is nothing to show, it swaps the scroll area for a
 * NoPlayersView. The icon is kept as a SymbolImage and redrawn whenever the palette changes, so
 * its colour follows the highlight colour.
 */
#include "ui/playermanager/PlayerManagerInspectorView.h"

#include "ui/controls/QtText.h"
#include "ui/controls/SymbolIcons.h"
#include "ui/lists/PlayerRowDelegate.h"
#include "ui/playermanager/NoPlayersView.h"

#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tandrel {

namespace {

constexpr int inspectorIconSide = 64;

// A read-only value that shows its placeholder when empty and can be selected and copied.
QLineEdit* inspectorValue(const char* name, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setReadOnly(true);
    field->setFrame(false);
    // Click focus lets the value be selected without joining the tab chain.
    field->setFocusPolicy(Qt::ClickFocus);
    // A transparent background without a frame makes the field read like a label.
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    return field;
}

} // namespace

PlayerManagerInspectorView::PlayerManagerInspectorView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("playerManagerInspector"));
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("playerManagerInspectorContent"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    auto* content = new QWidget(scroll_);
    icon_ = new QLabel(content);
    icon_->setObjectName(QStringLiteral("playerManagerIcon"));
    icon_->setFixedSize(inspectorIconSide, inspectorIconSide);
    name_ = inspectorValue("playerManagerName", content);
    QFont large = name_->font();
    large.setPointSizeF(large.pointSizeF() * 1.3);
    large.setBold(true);
    name_->setFont(large);
    info_ = inspectorValue("playerManagerKind", content);
    address_ = inspectorValue("playerManagerAddress", content);
    hardware_ = inspectorValue("playerManagerHardware", content);
    system_ = inspectorValue("playerManagerSystem", content);

    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(icon_, 0, Qt::AlignHCenter);
    layout->addWidget(name_);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Kind"), info_);
    form->addRow(QStringLiteral("Address"), address_);
    form->addRow(QStringLiteral("Hardware"), hardware_);
    form->addRow(QStringLiteral("System"), system_);
    layout->addLayout(form);
    layout->addStretch(1);
    scroll_->setWidget(content);

    noPlayers_ = new NoPlayersView(this);
    noPlayers_->setObjectName(QStringLiteral("playerManagerInspectorNoPlayers"));
    noPlayers_->hide();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll_, 1);
    // Both take stretch 1, but only one of them is visible at a time, so the visible one fills the
    // pane.
    outer->addWidget(noPlayers_, 1);
    setMinimumWidth(240);
}

void PlayerManagerInspectorView::updateForSelectedPlayers(const std::vector<PlayerServerInfo>& players) {
    const auto state = InspectorState::of(players);
    // The image is kept so that changeEvent can redraw it later without the players.
    iconImage_ = state.icon;
    drawIcon();
    // Announced texts are shown as they are.
    name_->setText(qt(state.name));
    name_->setPlaceholderText(qt(state.namePlaceholder));
    info_->setText(qt(state.info));
    info_->setPlaceholderText(qt(state.infoPlaceholder));
    info_->setToolTip(state.infoToolTip.empty() ? QString() : plainToolTip(state.infoToolTip));
    address_->setText(qt(state.address));
    hardware_->setText(qt(state.hardware));
    hardware_->setToolTip(state.hardwareToolTip.empty() ? QString() : plainToolTip(state.hardwareToolTip));
    system_->setText(qt(state.operatingSystem));
    // setText leaves the cursor at the end, so moving it to 0 shows the start of long values.
    for (auto* field : {name_, info_, address_, hardware_, system_})
        field->setCursorPosition(0);

    scroll_->setVisible(state.showsContent);
    if (state.showsContent) {
        noPlayers_->hide();
    } else if (noPlayers_->isHidden()) {
        noPlayers_->setTransparent();
        noPlayers_->show();
        noPlayers_->fadeIn(NoPlayersView::fadeDelayMilliseconds);
    }
}

void PlayerManagerInspectorView::drawIcon() {
    // With no icon the label is cleared rather than keeping the previous server's picture.
    if (!iconImage_) {
        icon_->clear();
        return;
    }
    // Drawn at the label's size and device pixel ratio, in the palette's highlight colour.
    icon_->setPixmap(symbolPixmap(iconImage_->name, icon_->size(), palette().color(QPalette::Highlight),
                                  devicePixelRatioF()));
}

void PlayerManagerInspectorView::changeEvent(QEvent* event) {
    // The pixmap holds a fixed colour, so only a redraw picks up the new palette.
    if (event->type() == QEvent::PaletteChange)
        drawIcon();
    QWidget::changeEvent(event);
}

} // namespace tandrel
