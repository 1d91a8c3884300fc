/*
 * Holds a copy of the player manager's rows and serves them to views. reload swaps the whole list
 * inside a model reset, and both data and server look rows up through server's bounds check.
 */
#include "ui/playermanager/ServerListModel.h"

#include "ui/controls/QtText.h"

namespace tandrel {

void ServerListModel::reload(const std::vector<PlayerServerInfo>& rows) {
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

const PlayerServerInfo* ServerListModel::server(const QModelIndex& index) const {
    // Invalid, negative or past-the-end indexes give null; a valid result points into rows_, so
    // the next reload replaces what it points at.
    if (!index.isValid() || index.row() < 0 || std::size_t(index.row()) >= rows_.size())
        return nullptr;
    return &rows_[std::size_t(index.row())];
}

int ServerListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ServerListModel::data(const QModelIndex& index, int role) const {
    const auto* row = server(index);
    if (!row || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    return qt(row->server.name);
}

} // namespace tandrel
