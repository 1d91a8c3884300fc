#include "ui/window/DocumentPanes.h"

#include "document/SceneDocument.h"
#include "model/Composition.h"
#include "model/Item.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/Slide.h"
#include "ui/controls/ListOutlineView.h"
#include "ui/controls/QtText.h"
#include "ui/lists/LayerListView.h"
#include "ui/lists/SlideListView.h"
#include "ui/window/WindowCompositor.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace tandrel {

namespace {

QLabel* makeTitle(const QString& title, QWidget* parent) {
    auto* label = new QLabel(title, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

std::shared_ptr<PlayerItem> previewedItem(const QWidget& pane) {
    auto* controller = sceneDocumentController(pane);
    auto compositor = controller ? controller->compositor() : nullptr;
    return compositor ? compositor->player() : nullptr;
}

// Runs `refresh` whenever the previewed item's data changes (its slide, its playing state).
ScopedObserver observePreviewedItem(const QWidget& pane, std::function<void()> refresh) {
    auto item = previewedItem(pane);
    if (!item)
        return {};
    return ScopedObserver(std::string(PlayerItem::dataDidChangeNotification), item,
                          [refresh = std::move(refresh)](const Notification&) { refresh(); });
}

} // namespace

OutlinePane::OutlinePane(const QString& title, const QString& name, QWidget* parent)
    : OutlinePane(title, name, nullptr, new ListOutlineView, parent) {
    outline_->header()->hide();
    outline_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    model_ = new QStandardItemModel(this);
    outline_->setModel(model_);
}

OutlinePane::OutlinePane(const QString& title, const QString& name, QWidget* list, ListOutlineView* outline,
                         QWidget* parent)
    : DocumentPane(parent), outline_(outline) {
    setObjectName(name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(makeTitle(title, this));
    outline_->setObjectName(name + QStringLiteral("Outline"));
    layout->addWidget(list ? list : outline_, 1);
}

PlayerListPane::PlayerListPane(QWidget* parent)
    : OutlinePane(tr("Players"), QStringLiteral("playerList"), parent) {
    connect(outline_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionChanged(); });
}

void PlayerListPane::sceneDocumentDidChange() {
    auto document = sceneDocument(*this);
    playerListObserver_ = {};
    selectionObserver_ = {};
    if (document) {
        playerListObserver_ = ScopedObserver(std::string(Scene::playerListDidChangeNotification),
                                             document->scene(), [this](const Notification&) { reload(); });
        selectionObserver_ =
            ScopedObserver(std::string(SceneDocument::selectedPlayerDidChangeNotification), document,
                           [this](const Notification&) { selectDocumentSelectedPlayer(); });
    }
    reload();
    DocumentPane::sceneDocumentDidChange();
}

void PlayerListPane::reload() {
    applyingSelection_ = true;
    model_->clear();
    rows_.clear();
    cells_.clear();
    auto addRow = [this](const std::shared_ptr<PlayerItem>& item) {
        auto* cell = new QStandardItem(qt(item->name()));
        cell->setData(int(rows_.size()));
        rows_.push_back(item);
        cells_.push_back(cell);
        return cell;
    };
    if (auto document = sceneDocument(*this))
        for (const auto& group : document->scene()->groups()) {
            auto* groupCell = addRow(group);
            for (const auto& player : group->players())
                groupCell->appendRow(addRow(player));
            model_->appendRow(groupCell);
        }
    outline_->expandAll();
    applyingSelection_ = false;
    selectDocumentSelectedPlayer();
}

void PlayerListPane::selectDocumentSelectedPlayer() {
    auto document = sceneDocument(*this);
    auto selected = document ? document->selectedPlayer() : nullptr;
    applyingSelection_ = true;
    outline_->selectionModel()->clearSelection();
    for (std::size_t row = 0; row < rows_.size(); ++row)
        if (selected && rows_[row] == selected)
            outline_->selectionModel()->select(cells_[row]->index(), QItemSelectionModel::ClearAndSelect);
    applyingSelection_ = false;
}

void PlayerListPane::selectionChanged() {
    if (applyingSelection_)
        return;
    auto document = sceneDocument(*this);
    const auto indexes = outline_->selectionModel()->selectedIndexes();
    if (!document || indexes.isEmpty())
        return;
    document->setSelectedPlayer(rows_[std::size_t(indexes.front().data(Qt::UserRole + 1).toInt())]);
    if (auto* controller = sceneDocumentController(*this))
        controller->showInspector(InspectorPane::player);
}

LayerListPane::LayerListPane(QWidget* parent) : LayerListPane(new LayerListView, parent) {}

LayerListPane::LayerListPane(LayerListView* list, QWidget* parent)
    : OutlinePane(tr("Layers"), QStringLiteral("layerList"), list, list->outlineView(), parent), list_(list) {
    list_->didSelectLayers = [this] {
        if (auto* controller = sceneDocumentController(*this))
            controller->showInspector(InspectorPane::layer);
    };
}

void LayerListPane::compositorDidChange() {
    auto* controller = sceneDocumentController(*this);
    list_->setCompositor(controller ? controller->compositor() : nullptr);
    DocumentPane::compositorDidChange();
}

SlideListPane::SlideListPane(QWidget* parent) : SlideListPane(new SlideListView, parent) {}

SlideListPane::SlideListPane(SlideListView* list, QWidget* parent)
    : OutlinePane(tr("Slides"), QStringLiteral("slideList"), list, list->outlineView(), parent), list_(list) {
    list_->didSelectItems = [this] {
        if (auto* controller = sceneDocumentController(*this))
            controller->showInspector(InspectorPane::item);
    };
}

void SlideListPane::compositorDidChange() {
    auto* controller = sceneDocumentController(*this);
    list_->setCompositor(controller ? controller->compositor() : nullptr);
    DocumentPane::compositorDidChange();
}

PreviewPane::PreviewPane(QWidget* parent) : DocumentPane(parent) {
    setObjectName(QStringLiteral("preview"));
    auto* layout = new QVBoxLayout(this);
    caption_ = new QLabel(this);
    caption_->setAlignment(Qt::AlignCenter);
    caption_->setMinimumHeight(120);
    caption_->setStyleSheet(QStringLiteral("background: black; color: white;"));
    layout->addWidget(caption_, 1);
}

QString PreviewPane::caption() const {
    return caption_->text();
}

void PreviewPane::compositorDidChange() {
    playerDataObserver_ = observePreviewedItem(*this, [this] { refresh(); });
    refresh();
    DocumentPane::compositorDidChange();
}

void PreviewPane::refresh() {
    auto item = previewedItem(*this);
    if (!item) {
        caption_->setText(tr("No player selected"));
        return;
    }
    auto slide = item->slideNumber();
    caption_->setText(qt(item->name()) + QStringLiteral("\n") +
                      (slide ? tr("Slide %1").arg(*slide) : tr("No slide")));
}

InspectorView::InspectorView(QWidget* parent) : DocumentPane(parent) {
    setObjectName(QStringLiteral("inspector"));
    auto* layout = new QVBoxLayout(this);
    const QString titles[] = {tr("Player"), tr("Layer"), tr("Slide")};
    for (std::size_t pane = 0; pane < containers_.size(); ++pane) {
        auto* container = new QWidget(this);
        auto* inner = new QVBoxLayout(container);
        inner->addWidget(makeTitle(titles[pane], container));
        inner->addStretch(1);
        container->setHidden(pane != 0);
        layout->addWidget(container, 1);
        containers_[pane] = container;
    }
}

bool InspectorView::allPanesHidden() const {
    return std::all_of(containers_.begin(), containers_.end(),
                       [](QWidget* container) { return container->isHidden(); });
}

} // namespace tandrel
