/*
 * Builds the picker's rows from the directory's nodes and keeps a selection of row indices valid
 * across rebuilds. rowsOf orders nodes and screens naturally and puts in-use screens last. update
 * remembers the selected screens by network identifier, rebuilds the rows and maps them back to
 * their new indices through setSelectedRows, which also applies the selectable and single-choice
 * rules.
 */
#include "ui/playermanager/PickerRows.h"

#include "model/records/ProfileLabel.h"
#include "ui/playermanager/NaturalOrder.h"

#include <algorithm>

namespace tandrel {
namespace {

QString qtName(const std::string& name) {
    return QString::fromStdString(name);
}

// A screen that names no profile is a gamma-control device unless it reports a playing state.
std::string profileText(const GScreenInfo& info) {
    if (info.profile)
        return *info.profile;
    return std::string(assumedProfileText(info.playing.has_value()));
}

} // namespace

NetworkPlayerCell NetworkPlayerCell::of(const NetworkPlayerRow& row) {
    const auto profile = profileFromText(profileText(row.player.info));
    NetworkPlayerCell cell;
    cell.name = row.player.name;
    if (profile)
        cell.kind = playerProfileLabel(profile, row.player.info.version);
    cell.image = profileImage(profile, true);
    cell.networkIdentifier = row.player.networkIdentifier;
    cell.serverIdentifier = row.server.identifier;
    cell.dimmed = row.inUse;
    return cell;
}

std::vector<NetworkPlayerRow> PickerRows::rowsOf(const PlayerServerManager::Servers& servers,
                                                 const std::set<std::string>& inUseNetworkIdentifiers) {
    const NaturalOrder order;
    std::vector<const ServerNode*> nodes;
    nodes.reserve(servers.size());
    for (const auto& entry : servers)
        nodes.push_back(&entry.second);
    // stable_sort keeps nodes with equal names in the order the servers map yields them.
    std::stable_sort(nodes.begin(), nodes.end(), [&](const ServerNode* a, const ServerNode* b) {
        return order(qtName(a->server.name), qtName(b->server.name));
    });
    std::vector<NetworkPlayerRow> free;
    std::vector<NetworkPlayerRow> used;
    for (const ServerNode* node : nodes) {
        auto screens = node->screenData();
        std::stable_sort(screens.begin(), screens.end(), [&](const GScreenData& a, const GScreenData& b) {
            const int byName = order.compare(qtName(a.name), qtName(b.name));
            // compare gives a three-way result, so a tie can fall through to remoteIdentifier.
            return byName != 0 ? byName < 0 : a.remoteIdentifier < b.remoteIdentifier;
        });
        for (auto& screen : screens) {
            // Two lists gather all nodes' rows, so in-use screens come after every free screen of
            // every node, not just after their own node's.
            const bool inUse = inUseNetworkIdentifiers.contains(screen.networkIdentifier);
            (inUse ? used : free).push_back({node->server, std::move(screen), inUse});
        }
    }
    free.insert(free.end(), std::make_move_iterator(used.begin()), std::make_move_iterator(used.end()));
    return free;
}

void PickerRows::update(const PlayerServerManager::Servers& servers) {
    std::set<std::string> selected;
    // Identifiers are read before rows_ is replaced, because the old indices mean nothing
    // afterwards.
    for (auto row : selectedRows_)
        selected.insert(rows_[row].player.networkIdentifier);
    rows_ = rowsOf(servers, inUse_);
    std::vector<std::size_t> kept;
    for (std::size_t row = 0; row < rows_.size(); ++row)
        if (selected.contains(rows_[row].player.networkIdentifier))
            kept.push_back(row);
    // For example, a screen selected at row 3 that now sorts to row 1 stays selected as row 1, and
    // one that vanished drops out.
    setSelectedRows(std::move(kept));
}

void PickerRows::setSelectedRows(std::vector<std::size_t> rows) {
    // Order matters: out-of-range and in-use rows go first, then sorting and deduplication, so the
    // single-choice cut keeps the lowest selectable row.
    std::erase_if(rows, [&](std::size_t row) { return !isSelectable(row); });
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (!allowsMultipleSelection_ && rows.size() > 1)
        rows.resize(1);
    selectedRows_ = std::move(rows);
}

std::vector<GScreenData> PickerRows::selectedScreens() const {
    std::vector<GScreenData> screens;
    for (auto row : selectedRows_)
        screens.push_back(rows_[row].player);
    return screens;
}

} // namespace tandrel
