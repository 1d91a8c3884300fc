#pragma once
// The network player picker's list: one row per screen of every node the player directory knows,
// nodes by name and their screens by name as a file manager orders them (equal names by their
// key on the node), the screens the document already uses after all the others. Those cannot be
// chosen. The selection is kept by the screens' network identifiers across rescans. Main thread
// only.
#include "players/PlayerServerManager.h"
#include "players/SymbolImage.h"

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace tandrel {

struct NetworkPlayerRow {
    Server server;
    GScreenData player;
    bool inUse = false;

    friend bool operator==(const NetworkPlayerRow&, const NetworkPlayerRow&) = default;
};

// What a row's cell shows of its screen.
struct NetworkPlayerCell {
    std::string name;
    std::string kind; // "Lorvane Player 2.1 — iPad"; empty for an unknown profile
    SymbolImage image;
    std::string networkIdentifier;
    std::string serverIdentifier;
    bool dimmed = false; // in use

    static NetworkPlayerCell of(const NetworkPlayerRow& row);
};

class PickerRows {
public:
    explicit PickerRows(std::set<std::string> inUseNetworkIdentifiers = {})
        : inUse_(std::move(inUseNetworkIdentifiers)) {}

    static std::vector<NetworkPlayerRow> rowsOf(const PlayerServerManager::Servers& servers,
                                                const std::set<std::string>& inUseNetworkIdentifiers);

    // Rebuilds the rows, keeping selected the screens still listed.
    void update(const PlayerServerManager::Servers& servers);

    const std::vector<NetworkPlayerRow>& rows() const { return rows_; }
    bool isSelectable(std::size_t row) const { return row < rows_.size() && !rows_[row].inUse; }
    // Ascending; rows in use or beyond the list are left out, and only the first is kept when
    // several may not be chosen.
    const std::vector<std::size_t>& selectedRows() const { return selectedRows_; }
    void setSelectedRows(std::vector<std::size_t> rows);
    void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }
    // The chosen screens in row order.
    std::vector<GScreenData> selectedScreens() const;
    bool canAdd() const { return !selectedRows_.empty(); }

private:
    std::set<std::string> inUse_;
    std::vector<NetworkPlayerRow> rows_;
    std::vector<std::size_t> selectedRows_;
    bool allowsMultipleSelection_ = true;
};

} // namespace tandrel
