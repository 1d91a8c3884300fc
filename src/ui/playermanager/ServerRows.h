#pragma once
// The player manager's list: one row per server of the directory, by name as a file manager
// orders them (digits by value, letter case ignored; equal names keep the directory's order), and
// the selection, kept by server identifier across reloads. Rows that differ only in live playback
// state compare equal, so streaming playback causes no reload. Main thread only.
#include "players/PlayerServerManager.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tandrel {

// What a row's cell shows of its server's first screen.
struct ServerRowCell {
    std::string name;
    std::optional<SymbolImage> icon;
    std::optional<GBatteryState> battery;
    std::optional<ThermalState> thermal;

    static ServerRowCell of(const PlayerServerInfo& row);
};

class ServerRows {
public:
    // The rows of the directory's servers in display order.
    static std::vector<PlayerServerInfo> rowsOf(const PlayerServerManager::Servers& servers);

    // Replaces the rows when they changed, keeping the selected servers that remain selected;
    // false (and nothing touched) when they are the same.
    bool update(const PlayerServerManager::Servers& servers);

    const std::vector<PlayerServerInfo>& rows() const { return rows_; }
    // Ascending row indexes.
    const std::vector<std::size_t>& selectedRows() const { return selectedRows_; }
    // Indexes beyond the rows are ignored.
    void setSelectedRows(std::vector<std::size_t> rows);
    // Selects exactly the rows of these servers.
    void selectServers(const std::vector<std::string>& identifiers);
    std::vector<std::string> selectedServerIdentifiers() const;
    // The selected rows' servers in row order; every row when none is selected.
    std::vector<PlayerServerInfo> selectedServers() const;

private:
    std::vector<PlayerServerInfo> rows_;
    std::vector<std::size_t> selectedRows_;
};

} // namespace tandrel
