#pragma once
// The pane that tells why a player (or a group's players) cannot load its media, with a button
// that asks the players to try again. It follows its player's state and closes itself as soon as
// no failure is left. The player list shows it in a popover when a row's failure sign is clicked;
// the player manager window can show it the same way.
#include "ui/editing/PlayerRelatedViewController.h"

#include <QFrame>

#include <memory>
#include <string>

class QLabel;
class QPushButton;

namespace tandrel {

class PlayerItem;

// The failure messages of `player` (a group's: each player's, one per line), then the controller's
// own failures of the layers it plays; empty without a player or a failure.
std::string playerErrorText(const PlayerItem* player);
// Asks the player, or every player of the group, to continue loading; nothing without a player.
void retryLoading(PlayerItem* player);

class PlayerErrorPane final : public QFrame, public PlayerRelatedViewController {
    Q_OBJECT

public:
    explicit PlayerErrorPane(QWidget* parent = nullptr);

    QLabel* errorLabel() const { return errorLabel_; }
    QPushButton* retryButton() const { return retryButton_; }

signals:
    // The failure is gone: the pane's popover is to close.
    void dismissed();

private:
    void udpateForPlayerState() override;

    QLabel* errorLabel_;
    QPushButton* retryButton_;
    // The layers' own failures are no player's state: they are followed apart.
    ScopedObserver layerErrorObserver_;
};

// Shows the pane of `player` in a popover at `globalPosition` (screen coordinates); the popover
// closes when clicked outside, or by itself once the failure is gone, and is then deleted.
PlayerErrorPane* showPlayerErrorPopover(std::shared_ptr<PlayerItem> player, QPoint globalPosition,
                                        QWidget* parent = nullptr);

} // namespace tandrel
