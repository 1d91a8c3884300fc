/*
 * Builds the players pane and keeps it in step with what its owner passes in. The pane holds a
 * header with a title, a busy bar and a refresh button, and below it either the row list backed by
 * ServerListModel or NoPlayersView, depending on whether any rows exist. Operator actions leave
 * through the public std::function members, each checked before it runs. The applyingSelection_
 * flag keeps selection changes made by reload and select from being reported as the operator's.
 */
#include "ui/playermanager/PlayerManagerListView.h"

#include "ui/controls/ContextMenus.h"
#include "ui/controls/ListOutlineView.h"
#include "ui/controls/SymbolIcons.h"
#include "ui/playermanager/NoPlayersView.h"
#include "ui/playermanager/ServerListModel.h"
#include "ui/playermanager/ServerRowDelegate.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tandrel {

PlayerManagerListView::PlayerManagerListView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("playerManagerList"));
    auto* title = new QLabel(QStringLiteral("Players"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    spinner_ = new QProgressBar(this);
    spinner_->setObjectName(QStringLiteral("refreshSpinner"));
    // A range of 0 to 0 makes QProgressBar show a busy animation instead of a fraction, which is
    // what lets it serve as the spinner.
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(40, 8);
    spinner_->hide();
    refresh_ = new QToolButton(this);
    refresh_->setObjectName(QStringLiteral("refreshButton"));
    refresh_->setIcon(symbolIcon("arrow.clockwise"));
    refresh_->setToolTip(QStringLiteral("Scan for Players"));
    refresh_->setAutoRaise(true);
    // The callbacks are public members that may be left unset, and calling an empty std::function
    // throws std::bad_function_call, hence the check.
    connect(refresh_, &QToolButton::clicked, this, [this] {
        if (refreshRequested)
            refreshRequested();
    });
    auto* header = new QHBoxLayout;
    header->addWidget(title, 1);
    header->addWidget(spinner_);
    header->addWidget(refresh_);

    outline_ = new ListOutlineView(this);
    outline_->setObjectName(QStringLiteral("playerManagerOutline"));
    outline_->header()->hide();
    outline_->setRootIsDecorated(false);
    outline_->setIndentation(0);
    outline_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    outline_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    outline_->setAcceptDrops(false);
    outline_->setDragDropMode(QAbstractItemView::NoDragDrop);
    outline_->setContextMenuPolicy(Qt::CustomContextMenu);
    model_ = new ServerListModel(outline_);
    outline_->setModel(model_);
    outline_->setItemDelegate(new ServerRowDelegate(*model_, outline_));
    // Connected after setModel because the selection model belongs to the model that was set.
    // Changes made while applyingSelection_ is true are not passed on.
    connect(outline_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!applyingSelection_ && selectionChanged)
            selectionChanged();
    });
    connect(outline_, &QWidget::customContextMenuRequested, this, &PlayerManagerListView::showContextMenu);

    noPlayers_ = new NoPlayersView(this);
    noPlayers_->setObjectName(QStringLiteral("playerManagerListNoPlayers"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(header);
    layout->addWidget(outline_, 1);
    layout->addWidget(noPlayers_, 1);
    noPlayers_->setVisible(true);
    outline_->setVisible(false);
    setMinimumWidth(200);
}

void PlayerManagerListView::reload(const std::vector<PlayerServerInfo>& rows,
                                   const std::vector<std::size_t>& selectedRows) {
    // The flag also covers the model reload, whose reset can clear the selection and would
    // otherwise be reported as a change.
    applyingSelection_ = true;
    model_->reload(rows);
    applyingSelection_ = false;
    noPlayers_->setVisible(rows.empty());
    outline_->setVisible(!rows.empty());
    // Runs after the visibility swap; row numbers past the new end are dropped by select, so {5}
    // against three rows selects nothing.
    select(selectedRows);
}

void PlayerManagerListView::select(const std::vector<std::size_t>& rows) {
    QItemSelection selection;
    for (auto row : rows) {
        auto index = model_->index(int(row));
        if (index.isValid())
            selection.select(index, index);
    }
    applyingSelection_ = true;
    outline_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    applyingSelection_ = false;
}

std::vector<std::size_t> PlayerManagerListView::selectedRows() const {
    std::vector<std::size_t> rows;
    for (const auto& index : outline_->selectionModel()->selectedRows())
        rows.push_back(std::size_t(index.row()));
    // The selection model gives no guaranteed order, so sorting makes rows picked as 4 then 1 come
    // back as {1, 4}.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void PlayerManagerListView::setRefreshing(bool refreshing) {
    if (refreshing == refreshing_)
        return;
    refreshing_ = refreshing;
    spinner_->setVisible(refreshing);
    refresh_->setEnabled(!refreshing);
    if (refreshing)
        noPlayers_->setTransparent();
    else
        noPlayers_->fadeIn();
}

void PlayerManagerListView::showContextMenu(const QPoint& at) {
    const auto index = outline_->indexAt(at);
    std::optional<std::size_t> clicked;
    if (index.isValid())
        clicked = std::size_t(index.row());
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("playerRowContextMenu"));
    auto* reset = menu->addAction(QStringLiteral("Reset…"));
    reset->setObjectName(QStringLiteral("resetPlayerAction"));
    reset->setEnabled(resetEnabled_);
    // The row is captured by value when the menu opens, so the action reports the row that was
    // under the cursor then.
    connect(reset, &QAction::triggered, this, [this, clicked] {
        if (resetRequested)
            resetRequested(clicked);
    });
    // The position arrives in viewport coordinates, so it is mapped through the viewport to place
    // the menu under the cursor.
    popUpContextMenu(*menu, outline_->viewport()->mapToGlobal(at), *this);
}

} // namespace tandrel
