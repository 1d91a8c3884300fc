#pragma once
// Draws a row of the player manager's list from its server's cell: the kind icon in the accent
// colour, the server's name, and the first screen's battery and thermal state with their tool tips.
#include <QStyledItemDelegate>

namespace tandrel {

class ServerListModel;

class ServerRowDelegate final : public QStyledItemDelegate {
public:
    explicit ServerRowDelegate(const ServerListModel& model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    const ServerListModel& model_;
};

} // namespace tandrel
