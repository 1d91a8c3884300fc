#pragma once
// The player manager's rows as an item model: a flat list, reset as a whole when the rows change
// (nothing is inserted or moved row by row), never a drop target.
#include "players/PlayerServerInfo.h"

#include <QAbstractListModel>

#include <vector>

namespace tandrel {

class ServerListModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void reload(const std::vector<PlayerServerInfo>& rows);
    // None beyond the rows.
    const PlayerServerInfo* server(const QModelIndex& index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<PlayerServerInfo> rows_;
};

} // namespace tandrel
