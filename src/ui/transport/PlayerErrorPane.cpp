/*
 * Explains why a player item could not load and offers to retry. playerErrorText joins the
 * player's own failure description with one line for each layer that has a load error. The pane
 * shows that text, runs it again whenever a layer's load error changes, and emits dismissed once
 * the text is empty. showPlayerErrorPopover puts a pane in a pop-up frame that closes on dismissed
 * and is discarded at once when there is nothing to show.
 */
#include "ui/transport/PlayerErrorPane.h"

#include "model/Composition.h"
#include "model/Layer.h"
#include "model/PlayerItem.h"
#include "model/Slide.h"
#include "model/foundation/NotificationCenter.h"
#include "ui/controls/ControlRole.h"
#include "ui/controls/QtText.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <vector>

namespace tandrel {

namespace {

// Why layers of the composition the item plays cannot be shown as the controller itself found
// (a file missing from the package, a picture that does not decode), one line per layer: known
// before any player reports, and told by no player when its own copy is sound.
std::vector<std::string> layerFailures(const PlayerItem& player) {
    std::vector<std::string> lines;
    auto composition = player.composition();
    // An item with no composition contributes no layer lines.
    if (!composition)
        return lines;
    const auto note = [&](const Layer& layer) {
        if (const auto& error = layer.loadError())
            lines.push_back(layer.name() + ": " + error->description);
    };
    // Overlay layers are listed first, then the base layers of each slide in slide order.
    for (const auto& [identifier, layer] : composition->overlayLayers())
        note(*layer);
    for (const auto& slide : composition->slides())
        for (const auto& [identifier, layer] : slide->baseLayers())
            note(*layer);
    return lines;
}

} // namespace

std::string playerErrorText(const PlayerItem* player) {
    if (!player)
        return {};
    std::string text = player->loadFailureDescription().value_or("");
    for (const auto& line : layerFailures(*player))
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

void retryLoading(PlayerItem* player) {
    // A null player is ignored.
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
    // The player is read when the button is clicked, not when it is connected.
    connect(retryButton_, &QPushButton::clicked, this, [this] { retryLoading(player().get()); });
    layerErrorObserver_ = ScopedObserver(std::string(Layer::loadErrorDidChangeNotification), nullptr,
                                         [this](const Notification&) { udpateForPlayerState(); });
    viewDidLoad();
}

void PlayerErrorPane::udpateForPlayerState() {
    const std::string text = playerErrorText(player().get());
    errorLabel_->setText(qt(text));
    // An empty text means the failure is gone, so the pane asks to be dismissed.
    if (text.empty())
        emit dismissed();
}

PlayerErrorPane* showPlayerErrorPopover(std::shared_ptr<PlayerItem> player, QPoint globalPosition,
                                        QWidget* parent) {
    auto* popover = new QFrame(parent, Qt::Popup);
    popover->setObjectName(QStringLiteral("playerErrorPopover"));
    // Closing, as dismissed does, deletes the pop-up and the pane inside it.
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
    // The pop-up's top-left corner is placed at the given screen position.
    popover->move(globalPosition);
    popover->show();
    return pane;
}

} // namespace tandrel
