#pragma once
// The sheet that picks networked screens: every screen the player directory sees (those the
// document uses dimmed, last and not choosable), kept current as the directory changes, a rescan
// with its spinner, and for the add form the group the new players join ("New Group" makes one).
// Add hands the chosen screens, in row order, to the presenter's action and closes the sheet.
// It never keeps the application from quitting. Main thread only.
#include "model/foundation/ScopedObserver.h"
#include "ui/playermanager/PickerRows.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace tandrel {

class PlayerGroup;

class NetworkPlayerPickerSheet final : public QDialog {
public:
    // How long the no-players note stays away after a rescan, and how long it then fades in.
    static constexpr int refreshPauseMilliseconds = 350;
    static constexpr int fadeMilliseconds = 250;

    NetworkPlayerPickerSheet(std::shared_ptr<PlayerServerManager> directory, std::set<std::string> inUse,
                             QWidget* parent = nullptr);

    // None hides the group choice; otherwise `preselected` (none: "New Group") is chosen.
    void setAvailableGroups(std::optional<std::vector<std::shared_ptr<PlayerGroup>>> groups,
                            const std::shared_ptr<PlayerGroup>& preselected);
    // The group chosen for new players; none for "New Group" or without a group choice.
    std::shared_ptr<PlayerGroup> selectedGroup() const;
    void setAllowsMultipleSelection(bool allows);
    void setAddButtonTitle(const QString& title);
    void setAddPlayerAction(std::function<void(const std::vector<GScreenData>&)> action) {
        addPlayerAction_ = std::move(action);
    }

    // Sends a scan; the answers arrive as directory changes.
    void refresh();
    const PickerRows& rows() const { return rows_; }
    QTreeWidget* table() const { return table_; }
    QPushButton* addButton() const { return add_; }
    QComboBox* groupPopUp() const { return groups_; }
    QLabel* noPlayersView() const { return noPlayers_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateTableRows();
    void fitColumnsToContents();
    void takeSelection();
    void updateAddButton();
    void addSelectedPlayers();

    std::shared_ptr<PlayerServerManager> directory_;
    PickerRows rows_;
    std::vector<std::shared_ptr<PlayerGroup>> groupChoices_;
    std::function<void(const std::vector<GScreenData>&)> addPlayerAction_;
    ScopedObserver serversObserver_;
    QTreeWidget* table_;
    QLabel* noPlayers_;
    QWidget* groupSection_;
    QComboBox* groups_;
    QPushButton* refresh_;
    QProgressBar* spinner_;
    QPushButton* add_;
    QPushButton* cancel_;
    bool applyingSelection_ = false;
};

} // namespace tandrel
