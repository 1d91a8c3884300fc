/*
 * Keeps a snapshot of the composition's items as the rows of a flat Qt list model. The snapshot is
 * refreshed wholesale by reload, or row by row by removeItemRow and insertItemRow, which read the
 * composition after it has already changed. Each row answers with its item's name and kind, and
 * for a slide with the first base-layer load failure.
 */
#include "ui/lists/SlideListModel.h"

#include "model/Composition.h"
#include "model/Item.h"
#include "model/Layer.h"
#include "model/Slide.h"
#include "ui/controls/QtText.h"
#include "ui/lists/SlidePasteboardData.h"

#include <algorithm>

namespace tandrel {

namespace {

std::vector<std::shared_ptr<Item>> itemsOf(const Composition* composition) {
    std::vector<std::shared_ptr<Item>> items;
    if (composition)
        for (const auto& [identifier, item] : composition->items())
            items.push_back(item);
    return items;
}

// Why a base layer of the slide cannot be shown, named after the layer; none for cue marks.
std::optional<std::string> slideLoadFailure(const Item& item) {
    const auto* slide = dynamic_cast<const Slide*>(&item);
    if (!slide)
        return std::nullopt;
    // Base layers are checked in their stored order and only the first failing one is reported, as
    // "name: description".
    for (const auto& [identifier, layer] : slide->baseLayers())
        if (const auto& error = layer->loadError())
            return layer->name() + ": " + error->description;
    return std::nullopt;
}

} // namespace

SlideListModel::SlideListModel(QObject* parent) : QAbstractListModel(parent) {}

SlideListModel::~SlideListModel() = default;

void SlideListModel::reload(std::shared_ptr<Composition> composition) {
    // The composition and the rows change between begin and end, so attached views never read a
    // half-swapped state.
    beginResetModel();
    composition_ = std::move(composition);
    rows_ = itemsOf(composition_.get());
    endResetModel();
}

bool SlideListModel::isInStep() const {
    // Compares shared pointers element by element, so it is true only for the same objects in the
    // same order.
    return rows_ == itemsOf(composition_.get());
}

void SlideListModel::removeItemRow(std::size_t row) {
    if (row >= rows_.size())
        return;
    beginRemoveRows({}, int(row), int(row));
    rows_.erase(rows_.begin() + std::ptrdiff_t(row));
    endRemoveRows();
}

void SlideListModel::insertItemRow(std::size_t row) {
    // The new row takes whatever item the composition now holds at that position. A row past the
    // composition's end, or more than one past the current rows, is ignored; with 3 rows and 4
    // items, row 3 appends the fourth item.
    if (!composition_ || row >= composition_->items().size() || row > rows_.size())
        return;
    beginInsertRows({}, int(row), int(row));
    rows_.insert(rows_.begin() + std::ptrdiff_t(row), (composition_->items().begin() + row)->second);
    endInsertRows();
}

void SlideListModel::itemDidChange(const Item& item) {
    const QModelIndex index = indexOf(item);
    if (index.isValid())
        emit dataChanged(index, index);
}

std::shared_ptr<Item> SlideListModel::item(const QModelIndex& index) const {
    if (!index.isValid() || index.parent().isValid() || index.row() >= int(rows_.size()))
        return nullptr;
    return rows_[std::size_t(index.row())];
}

QModelIndex SlideListModel::indexOf(const Item& item) const {
    auto found =
        std::find_if(rows_.begin(), rows_.end(), [&](const auto& row) { return row.get() == &item; });
    return found == rows_.end() ? QModelIndex() : index(int(found - rows_.begin()), 0);
}

int SlideListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant SlideListModel::data(const QModelIndex& index, int role) const {
    auto row = item(index);
    if (!row)
        return {};
    if (role == Qt::DisplayRole)
        return qt(row->name());
    if (role == kindRole)
        return qt(std::string(row->kindDisplayName()));
    if (role == loadFailureRole) {
        if (auto failure = slideLoadFailure(*row))
            return qt(*failure);
    }
    return {};
}

Qt::ItemFlags SlideListModel::flags(const QModelIndex& index) const {
    // Without an item (the empty area) only drops are allowed, so a drop below the last row is
    // still accepted.
    if (!item(index))
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QStringList SlideListModel::mimeTypes() const {
    return {slidePasteboardType(), cuePasteboardType(), QStringLiteral("text/uri-list")};
}

} // namespace tandrel
