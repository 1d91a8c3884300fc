#pragma once
// Left pane of the player manager window: a row per server, a refresh button with its spinner, and
// an empty-list message saying no players were found. It displays what the window hands it and
// reports the operator's choices through callbacks.
#include "players/PlayerServerInfo.h"

#include <QWidget>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

class QProgressBar;
class QToolButton;

namespace tandrel {

class ListOutlineView;
class NoPlayersView;
class ServerListModel;

class PlayerManagerListView final : public QWidget {
public:
    explicit PlayerManagerListView(QWidget* parent = nullptr);

    // Replaces the rows as a whole and selects `selectedRows` (no selection callback runs).
    void reload(const std::vector<PlayerServerInfo>& rows, const std::vector<std::size_t>& selectedRows);
    // Selects exactly these rows (no selection callback runs).
    void select(const std::vector<std::size_t>& rows);
    // Ascending.
    std::vector<std::size_t> selectedRows() const;
    // While refreshing the spinner turns, the button is disabled and the no-player view is
    // transparent; at the end it fades back in.
    void setRefreshing(bool refreshing);
    // Whether the context menu offers the reset.
    void setResetEnabled(bool enabled) { resetEnabled_ = enabled; }

    std::function<void()> refreshRequested;
    std::function<void()> selectionChanged;
    // The context menu's reset: the row clicked, none on the empty area.
    std::function<void(std::optional<std::size_t> clickedRow)> resetRequested;

    ListOutlineView& outlineView() const { return *outline_; }
    ServerListModel& model() const { return *model_; }
    QToolButton& refreshButton() const { return *refresh_; }
    QProgressBar& refreshSpinner() const { return *spinner_; }
    NoPlayersView& noPlayersView() const { return *noPlayers_; }

private:
    void showContextMenu(const QPoint& at);

    ListOutlineView* outline_;
    ServerListModel* model_;
    QToolButton* refresh_;
    QProgressBar* spinner_;
    NoPlayersView* noPlayers_;
    bool refreshing_ = false;
    bool resetEnabled_ = false;
    bool applyingSelection_ = false;
};

} // namespace tandrel
