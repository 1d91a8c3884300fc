#include "ui/transport/PlayerErrorPane.h"

#include "model/PlayerItem.h"
#include "ui/controls/ControlRole.h"
#include "ui/controls/QtText.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace tandrel {

std::string playerErrorText(const PlayerItem* player) {
    return player ? player->loadFailureDescription().value_or("") : std::string();
}

void retryLoading(PlayerItem* player) {
    if (player)
        player->sendCommand("/continueLoading");
}

PlayerErrorPane::PlayerErrorPane(QWidget* parent)
    : QFrame(parent), errorLabel_(withRole(new QLabel(this), QStringLiteral("errorLabel"))),
      retryButton_(withRole(new QPushButton(tr("Retry"), this), QStringLiteral("retryButton"))) {
    withRole(this, QStringLiteral("playerErrorPane"));
    errorLabel_->setWordWrap(true);
    errorLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorLabel_->setMinimumWidth(260);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(errorLabel_);
    layout->addWidget(retryButton_, 0, Qt::AlignRight);
    connect(retryButton_, &QPushButton::clicked, this, [this] { retryLoading(player().get()); });
    viewDidLoad();
}

void PlayerErrorPane::udpateForPlayerState() {
    const std::string text = playerErrorText(player().get());
    errorLabel_->setText(qt(text));
    if (text.empty())
        emit dismissed();
}

PlayerErrorPane* showPlayerErrorPopover(std::shared_ptr<PlayerItem> player, QPoint globalPosition,
                                        QWidget* parent) {
    auto* popover = new QFrame(parent, Qt::Popup);
    popover->setObjectName(QStringLiteral("playerErrorPopover"));
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFrameShape(QFrame::StyledPanel);
    auto* pane = new PlayerErrorPane(popover);
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pane);
    QObject::connect(pane, &PlayerErrorPane::dismissed, popover, &QWidget::close);
    pane->setPlayer(std::move(player));
    if (pane->errorLabel()->text().isEmpty()) {
        // Nothing to tell: the popover never shows.
        popover->deleteLater();
        return nullptr;
    }
    popover->adjustSize();
    popover->move(globalPosition);
    popover->show();
    return pane;
}

} // namespace tandrel
