/*
 * Lists the network's player servers in a four-column tree for the operator to pick from. rows_
 * holds the row model and selection; the tree is rebuilt from it on every directory change, and
 * user selection flows back through takeSelection. Showing the sheet starts a scan. Add hands the
 * selected screens to addPlayerAction_ and accepts. An optional group pop-up lists the given
 * groups followed by a "New Group" item.
 */
#include "ui/playermanager/NetworkPlayerPickerSheet.h"

#include "app/AboutTexts.h"
#include "model/PlayerGroup.h"
#include "players/PlayerItemDisplay.h"
#include "ui/controls/SymbolIcons.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDesktopServices>
#include <QGraphicsOpacityEffect>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>

namespace tandrel {
namespace {

QString pickerText(const std::string& text) {
    return QString::fromStdString(text);
}

// Column indexes, in the order the header labels are set.
enum PickerColumn { nameColumn, kindColumn, identifierColumn, serverColumn };

} // namespace

// noPlayers_ is a child of the tree so it can be laid over its viewport. The group pop-up sits in
// groupSection_ so the whole row can be hidden.
NetworkPlayerPickerSheet::NetworkPlayerPickerSheet(std::shared_ptr<PlayerServerManager> directory,
                                                   std::set<std::string> inUse, QWidget* parent)
    : QDialog(parent), directory_(std::move(directory)), rows_(std::move(inUse)),
      table_(new QTreeWidget(this)), noPlayers_(new QLabel(tr("No players found on the network."), table_)),
      groupSection_(new QWidget(this)), groups_(new QComboBox(groupSection_)),
      refresh_(new QPushButton(tr("Refresh"), this)), spinner_(new QProgressBar(this)),
      add_(new QPushButton(tr("Add"), this)), cancel_(new QPushButton(tr("Cancel"), this)) {
    setObjectName(QStringLiteral("networkPlayerPicker"));
    setWindowTitle(tr("Add Player"));
    table_->setObjectName(QStringLiteral("tableView"));
    noPlayers_->setObjectName(QStringLiteral("noPlayerTopView"));
    groups_->setObjectName(QStringLiteral("groupPopUpMenu"));
    groupSection_->setObjectName(QStringLiteral("groupSection"));
    refresh_->setObjectName(QStringLiteral("refreshButton"));
    spinner_->setObjectName(QStringLiteral("refreshSpinner"));
    add_->setObjectName(QStringLiteral("addButton"));
    cancel_->setObjectName(QStringLiteral("cancelButton"));

    table_->setColumnCount(4);
    table_->setHeaderLabels({tr("Screen"), tr("Kind"), tr("Identifier"), tr("Node")});
    table_->setRootIsDecorated(false);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->header()->setStretchLastSection(true);
    noPlayers_->setAlignment(Qt::AlignCenter);
    // The opacity effect lets refresh hide the empty-list message and fade it back in.
    noPlayers_->setGraphicsEffect(new QGraphicsOpacityEffect(noPlayers_));
    // A 0 to 0 range makes the progress bar an indeterminate busy indicator.
    spinner_->setRange(0, 0);
    spinner_->setMaximumWidth(60);
    spinner_->setTextVisible(false);
    spinner_->hide();
    add_->setDefault(true);

    auto* groupRow = new QHBoxLayout(groupSection_);
    groupRow->setContentsMargins(0, 0, 0, 0);
    groupRow->addWidget(new QLabel(tr("Group:"), groupSection_));
    groupRow->addWidget(groups_, 1);
    auto* buttons = new QHBoxLayout;
    auto* help = new QPushButton(tr("Help"), this);
    help->setObjectName(QStringLiteral("playerNotFoundHelpButton"));
    help->setToolTip(tr("What to check when a player is not found"));
    connect(help, &QPushButton::clicked, this, [] {
        QDesktopServices::openUrl(QUrl(QString::fromStdString(websitePage({"help", "no-players"}))));
    });
    buttons->addWidget(help);
    buttons->addWidget(refresh_);
    buttons->addWidget(spinner_);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(add_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_, 1);
    layout->addWidget(groupSection_);
    layout->addLayout(buttons);
    resize(560, 320);

    // A sheet of its window: it keeps no one from quitting.
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_QuitOnClose, false);

    connect(table_, &QTreeWidget::itemSelectionChanged, this, &NetworkPlayerPickerSheet::takeSelection);
    connect(add_, &QPushButton::clicked, this, &NetworkPlayerPickerSheet::addSelectedPlayers);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(refresh_, &QPushButton::clicked, this, &NetworkPlayerPickerSheet::refresh);
    // Rebuilds the rows on each server change for as long as serversObserver_ holds the
    // registration.
    serversObserver_ = ScopedObserver(std::string(PlayerDirectory::serversDidChangeNotification),
                                      directory_.get(), [this](const Notification&) { updateTableRows(); });
    // Initial state: rows from the current directory, group row hidden, and Add enabled only when
    // rows_ allows.
    updateTableRows();
    setAvailableGroups(std::nullopt, nullptr);
    updateAddButton();
}

void NetworkPlayerPickerSheet::setAvailableGroups(
    std::optional<std::vector<std::shared_ptr<PlayerGroup>>> groups,
    const std::shared_ptr<PlayerGroup>& preselected) {
    groups_->clear();
    groupChoices_.clear();
    // nullopt hides the group row and leaves no choices. Otherwise each group is added at its own
    // index, so the pop-up index equals the groupChoices_ index.
    groupSection_->setHidden(!groups);
    if (!groups)
        return;
    groupChoices_ = std::move(*groups);
    int selected = -1;
    for (std::size_t index = 0; index < groupChoices_.size(); ++index) {
        const auto& group = groupChoices_[index];
        groups_->addItem(symbolIcon(kindSymbol(*group).name), pickerText(group->name()));
        // Only the first match is preselected.
        if (group == preselected && selected < 0)
            selected = int(index);
    }
    // The separator takes an index of its own. For example, two groups with none preselected give
    // items 0 and 1, the separator at 2 and "New Group" at 3, which becomes current.
    groups_->insertSeparator(groups_->count());
    groups_->addItem(tr("New Group"));
    groups_->setCurrentIndex(selected >= 0 ? selected : groups_->count() - 1);
}

std::shared_ptr<PlayerGroup> NetworkPlayerPickerSheet::selectedGroup() const {
    const int index = groups_->currentIndex();
    // The separator, "New Group" and no selection all give nullptr.
    if (index < 0 || std::size_t(index) >= groupChoices_.size())
        return nullptr;
    return groupChoices_[std::size_t(index)];
}

void NetworkPlayerPickerSheet::setAllowsMultipleSelection(bool allows) {
    rows_.setAllowsMultipleSelection(allows);
    // Keeps the tree's selection mode in step with rows_.
    table_->setSelectionMode(allows ? QAbstractItemView::ExtendedSelection
                                    : QAbstractItemView::SingleSelection);
}

void NetworkPlayerPickerSheet::setAddButtonTitle(const QString& title) {
    add_->setText(title);
    // Only the title "Attach" gives "Attach Player"; any other title gives "Add Player".
    setWindowTitle(title == tr("Attach") ? tr("Attach Player") : tr("Add Player"));
}

void NetworkPlayerPickerSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The overlay is placed over the viewport each time the sheet shows, then a scan starts.
    noPlayers_->resize(table_->viewport()->size());
    noPlayers_->move(table_->viewport()->pos());
    refresh();
}

void NetworkPlayerPickerSheet::refresh() {
    // Without a client no scan is sent, but the spinner and pause still run.
    if (auto* client = directory_->client())
        client->sendScan();
    spinner_->show();
    refresh_->setEnabled(false);
    auto* opacity = static_cast<QGraphicsOpacityEffect*>(noPlayers_->graphicsEffect());
    opacity->setOpacity(0);
    // After refreshPauseMilliseconds the spinner hides, Refresh is enabled again and the message
    // fades in over fadeMilliseconds. The fade is seen only if updateTableRows left the message
    // shown. The animation is parented to the sheet and deletes itself when done.
    QTimer::singleShot(refreshPauseMilliseconds, this, [this, opacity] {
        spinner_->hide();
        refresh_->setEnabled(true);
        auto* fade = new QPropertyAnimation(opacity, "opacity", this);
        fade->setDuration(fadeMilliseconds);
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void NetworkPlayerPickerSheet::updateTableRows() {
    // The tree is rebuilt from scratch once rows_ has the new server list.
    rows_.update(directory_->servers());
    const QColor accent = palette().color(QPalette::Highlight);
    // applyingSelection_ stops the selection signals from clear() and setSelected from feeding a
    // partial selection back into rows_.
    applyingSelection_ = true;
    table_->clear();
    for (std::size_t row = 0; row < rows_.rows().size(); ++row) {
        const auto cell = NetworkPlayerCell::of(rows_.rows()[row]);
        auto* item = new QTreeWidgetItem(table_, {pickerText(cell.name), pickerText(cell.kind),
                                                  pickerText(cell.networkIdentifier),
                                                  pickerText(cell.serverIdentifier)});
        // Dimmed cells get an icon without the accent colour; other cells get the highlight
        // accent.
        item->setIcon(nameColumn, symbolIcon(cell.image.name, cell.dimmed ? QColor() : accent,
                                             palette().color(QPalette::HighlightedText)));
        // Rows that rows_ marks unselectable lose the selectable flag and draw their text at half
        // opacity.
        if (!rows_.isSelectable(row)) {
            item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
            QColor dimmed = palette().color(QPalette::Text);
            dimmed.setAlphaF(0.5);
            for (int column : {nameColumn, kindColumn, identifierColumn, serverColumn})
                item->setForeground(column, dimmed);
        }
    }
    // Restores rows_' selection onto the new items. Items are added in row order, so the tree
    // index equals the rows_ index.
    for (auto row : rows_.selectedRows())
        table_->topLevelItem(int(row))->setSelected(true);
    applyingSelection_ = false;
    // The empty-list message shows only when there are no rows.
    noPlayers_->setHidden(!rows_.rows().empty());
    fitColumnsToContents();
    updateAddButton();
}

void NetworkPlayerPickerSheet::fitColumnsToContents() {
    // Each column as wide as its longest text; the table asks for their sum, so the sheet widens
    // (as far as its screen lets it) rather than cutting names short.
    const QAbstractItemView& view = *table_;
    int total = 0;
    for (int column = 0; column < table_->columnCount(); ++column) {
        table_->resizeColumnToContents(column);
        // Takes the larger of the content hint and the header hint, so a short column still fits
        // its title.
        total += std::max(view.sizeHintForColumn(column), table_->header()->sectionSizeHint(column));
    }
    // Adds both frame edges and a scroll bar's width, so the last column is not covered when the
    // list scrolls.
    total += 2 * table_->frameWidth() + table_->verticalScrollBar()->sizeHint().width();
    const QScreen* screen = this->screen();
    // Capped at 90% of the available screen width; for example, a width of 1920 allows 1728.
    // Without a screen, the full sum is used.
    const int room = screen ? screen->availableGeometry().width() * 9 / 10 : total;
    table_->setMinimumWidth(std::min(total, room));
}

void NetworkPlayerPickerSheet::takeSelection() {
    // Ignores the selection changes made while updateTableRows rebuilds the tree.
    if (applyingSelection_)
        return;
    std::vector<std::size_t> selected;
    for (auto* item : table_->selectedItems())
        selected.push_back(std::size_t(table_->indexOfTopLevelItem(item)));
    rows_.setSelectedRows(std::move(selected));
    updateAddButton();
}

void NetworkPlayerPickerSheet::updateAddButton() {
    add_->setEnabled(rows_.canAdd());
}

void NetworkPlayerPickerSheet::addSelectedPlayers() {
    // Without an action, Add only closes the sheet. The action runs before accept.
    if (addPlayerAction_)
        addPlayerAction_(rows_.selectedScreens());
    accept();
}

} // namespace tandrel
