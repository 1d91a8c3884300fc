#pragma once
// The right pane of the player manager window: what the servers handed to it have in common (one
// server's icon, name and address; several servers' count), or, with none, the view that tells
// that no players were found, faded in. It edits nothing.
#include "ui/playermanager/InspectorState.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QScrollArea;

namespace tandrel {

class NoPlayersView;

class PlayerManagerInspectorView final : public QWidget {
public:
    explicit PlayerManagerInspectorView(QWidget* parent = nullptr);

    void updateForSelectedPlayers(const std::vector<PlayerServerInfo>& players);

    QLineEdit& nameLabel() const { return *name_; }
    QLineEdit& infoLabel() const { return *info_; }
    QLineEdit& ipAddressLabel() const { return *address_; }
    QLineEdit& hardwareLabel() const { return *hardware_; }
    QLineEdit& operatingSystemLabel() const { return *system_; }
    QLabel& iconView() const { return *icon_; }
    QScrollArea& content() const { return *scroll_; }
    NoPlayersView& noPlayersView() const { return *noPlayers_; }

protected:
    // A new palette redraws the icon in its colours.
    void changeEvent(QEvent* event) override;

private:
    void drawIcon();

    QScrollArea* scroll_;
    NoPlayersView* noPlayers_;
    QLabel* icon_;
    QLineEdit* name_;
    QLineEdit* info_;
    QLineEdit* address_;
    QLineEdit* hardware_;
    QLineEdit* system_;
    std::optional<SymbolImage> iconImage_;
};

} // namespace tandrel
