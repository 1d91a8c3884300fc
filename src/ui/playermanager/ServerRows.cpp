/*
 * Builds the ordered rows from the directory and keeps the selection as sorted row indexes. update
 * derives the rows again and carries the selection over through server identifiers, since indexes
 * into the old rows no longer fit once names reorder them.
 */
#include "ui/playermanager/ServerRows.h"

#include "ui/playermanager/NaturalOrder.h"

#include <algorithm>

namespace tandrel {

ServerRowCell ServerRowCell::of(const PlayerServerInfo& row) {
    // Battery and thermal stay none when the server has no screen.
    ServerRowCell cell{row.server.name, row.profileIcon(), std::nullopt, std::nullopt};
    if (auto screen = row.firstScreen()) {
        cell.battery = screen->second.battery;
        cell.thermal = screen->second.thermal();
    }
    return cell;
}

std::vector<PlayerServerInfo> ServerRows::rowsOf(const PlayerServerManager::Servers& servers) {
    const NaturalOrder order;
    // Each name is converted once rather than in every comparison; the pointers point into servers
    // and are used only within this call.
    std::vector<std::pair<QString, const ServerNode*>> nodes;
    nodes.reserve(servers.size());
    for (const auto& [identifier, node] : servers)
        nodes.emplace_back(QString::fromStdString(node.server.name), &node);
    // stable_sort keeps equal names in the order servers iterates them.
    std::stable_sort(nodes.begin(), nodes.end(),
                     [&](const auto& a, const auto& b) { return order(a.first, b.first); });
    std::vector<PlayerServerInfo> rows;
    rows.reserve(nodes.size());
    for (const auto& [name, node] : nodes)
        rows.push_back(PlayerServerInfo::rowFor(node->nodeInfo, node->server));
    return rows;
}

bool ServerRows::update(const PlayerServerManager::Servers& servers) {
    auto rows = rowsOf(servers);
    if (rows == rows_)
        return false;
    // Read before rows_ is replaced, while selectedRows_ still indexes the old rows.
    auto selected = selectedServerIdentifiers();
    rows_ = std::move(rows);
    selectServers(selected);
    return true;
}

void ServerRows::setSelectedRows(std::vector<std::size_t> rows) {
    // Example with four rows: {3, 1, 1, 9} becomes {1, 3}.
    std::erase_if(rows, [&](std::size_t row) { return row >= rows_.size(); });
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    selectedRows_ = std::move(rows);
}

void ServerRows::selectServers(const std::vector<std::string>& identifiers) {
    selectedRows_.clear();
    // Walks the rows in order, so the indexes come out ascending and each row appears once however
    // often its identifier is listed; identifiers with no row select nothing.
    for (std::size_t row = 0; row < rows_.size(); ++row)
        if (std::find(identifiers.begin(), identifiers.end(), rows_[row].server.identifier) !=
            identifiers.end())
            selectedRows_.push_back(row);
}

std::vector<std::string> ServerRows::selectedServerIdentifiers() const {
    std::vector<std::string> identifiers;
    for (auto row : selectedRows_)
        identifiers.push_back(rows_[row].server.identifier);
    return identifiers;
}

std::vector<PlayerServerInfo> ServerRows::selectedServers() const {
    if (selectedRows_.empty())
        return rows_;
    std::vector<PlayerServerInfo> servers;
    for (auto row : selectedRows_)
        servers.push_back(rows_[row]);
    return servers;
}

} // namespace tandrel
