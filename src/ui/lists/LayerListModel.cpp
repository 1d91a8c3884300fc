/*
 * Builds a two-level Qt item model for the layer list: top-level rows are sections, with overlay
 * always present and base only while a slide is set, and their children are layer rows. Each
 * index's internal id tells the two apart: 0 marks a section row, and a layer row stores its
 * section plus one, so parent() finds the section without any pointer. overlays_ and bases_ are
 * snapshots of the composition's and slide's layers, taken by reload. removeLayerRow and
 * insertLayerRow patch those snapshots one row at a time after the model has changed, and isInStep
 * tells whether they still match. All lookups, data and flags read the snapshots, not the live
 * model.
 */
#include "ui/lists/LayerListModel.h"

#include "model/Composition.h"
#include "model/Layer.h"
#include "model/Slide.h"
#include "ui/controls/QtText.h"
#include "ui/lists/LayerPasteboardData.h"

namespace tandrel {

namespace {

// Section rows carry 0 as internal id; layer rows their section plus one.
constexpr quintptr sectionRowId = 0;

// Example: a base layer row gets id 1 + 1 = 2, and parent() maps 2 - 1 = 1 back to the base
// section.
quintptr layerRowId(LayerSection section) {
    return quintptr(section) + 1;
}

// Collects the map's layers in the map's own iteration order, dropping the identifiers.
template <class Map> std::vector<std::shared_ptr<Layer>> layersOf(const Map& map) {
    std::vector<std::shared_ptr<Layer>> layers;
    layers.reserve(map.size());
    for (const auto& [identifier, layer] : map)
        layers.push_back(layer);
    return layers;
}

} // namespace

LayerListModel::LayerListModel(QObject* parent) : QAbstractItemModel(parent) {}

LayerListModel::~LayerListModel() = default;

// The reset brackets the whole swap, so views drop every old index at once. Snapshots are taken
// only after composition_ and slide_ are assigned, because layers() reads them.
void LayerListModel::reload(std::shared_ptr<Composition> composition, std::shared_ptr<Slide> slide) {
    beginResetModel();
    composition_ = std::move(composition);
    slide_ = std::move(slide);
    overlays_ = layers(LayerSection::overlay);
    bases_ = layers(LayerSection::base);
    endResetModel();
}

// Empty when the composition or slide is missing, so callers need not check.
std::vector<std::shared_ptr<Layer>> LayerListModel::layers(LayerSection section) const {
    if (section == LayerSection::overlay)
        return composition_ ? layersOf(composition_->overlayLayers()) : std::vector<std::shared_ptr<Layer>>{};
    return slide_ ? layersOf(slide_->baseLayers()) : std::vector<std::shared_ptr<Layer>>{};
}

// Compares element by element as shared pointers, so both order and identity must match, not just
// equal state.
bool LayerListModel::isInStep() const {
    return overlays_ == layers(LayerSection::overlay) && bases_ == layers(LayerSection::base);
}

// Returns without doing anything when the index is past the rows, or when the section has no row
// because the base section has no slide. Begin/end remove around the erase let views move their
// persistent indexes and keep the selection.
void LayerListModel::removeLayerRow(LayerSection section, std::size_t index) {
    auto& list = rows(section);
    if (index >= list.size() || !sectionIndex(section).isValid())
        return;
    beginRemoveRows(sectionIndex(section), int(index), int(index));
    list.erase(list.begin() + std::ptrdiff_t(index));
    endRemoveRows();
}

// Copies in the layer that the model now holds at the same position, so it must already contain
// the new layer. Example: with 3 rows and 4 layers, index 3 passes (3 <= 3 and 3 < 4), while index
// 4 is refused.
void LayerListModel::insertLayerRow(LayerSection section, std::size_t index) {
    auto& list = rows(section);
    const auto now = layers(section);
    if (index > list.size() || index >= now.size() || !sectionIndex(section).isValid())
        return;
    beginInsertRows(sectionIndex(section), int(index), int(index));
    list.insert(list.begin() + std::ptrdiff_t(index), now[index]);
    endInsertRows();
}

// A one-cell dataChanged repaints just that row. Layers not currently shown do nothing.
void LayerListModel::layerDidChange(const Layer& layer) {
    const QModelIndex row = indexOf(layer);
    if (row.isValid())
        emit dataChanged(row, row);
}

std::vector<std::shared_ptr<Layer>>& LayerListModel::rows(LayerSection section) {
    return section == LayerSection::overlay ? overlays_ : bases_;
}

const std::vector<std::shared_ptr<Layer>>& LayerListModel::rows(LayerSection section) const {
    return section == LayerSection::overlay ? overlays_ : bases_;
}

// Indexes from another model, section rows and rows beyond the snapshot all give null. The
// internal id minus one selects the section's list.
std::shared_ptr<Layer> LayerListModel::layer(const QModelIndex& index) const {
    if (!index.isValid() || index.internalId() == sectionRowId || index.model() != this)
        return nullptr;
    const auto& list = rows(LayerSection(index.internalId() - 1));
    return std::size_t(index.row()) < list.size() ? list[std::size_t(index.row())] : nullptr;
}

// For a section row, the row number is the section itself. For a layer row, it comes from the
// internal id.
std::optional<LayerSection> LayerListModel::section(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this)
        return std::nullopt;
    if (index.internalId() == sectionRowId)
        return LayerSection(index.row());
    return LayerSection(index.internalId() - 1);
}

bool LayerListModel::isSectionRow(const QModelIndex& index) const {
    return index.isValid() && index.model() == this && index.internalId() == sectionRowId;
}

// The base section, whose value is 1, is valid only while sectionCount() is 2, that is while a
// slide is set.
QModelIndex LayerListModel::sectionIndex(LayerSection section) const {
    return int(section) < sectionCount() ? createIndex(int(section), 0, sectionRowId) : QModelIndex();
}

// Matches by pointer identity, searching overlays before bases, and returns the first row found. A
// layer in a section with no row gives an invalid index.
QModelIndex LayerListModel::indexOf(const Layer& layer) const {
    for (LayerSection section : {LayerSection::overlay, LayerSection::base}) {
        const auto& list = rows(section);
        for (std::size_t row = 0; row < list.size(); ++row)
            if (list[row].get() == &layer && sectionIndex(section).isValid())
                return createIndex(int(row), 0, layerRowId(section));
    }
    return {};
}

// Only column 0 exists. A child index is made only under a section row and within that section's
// snapshot.
QModelIndex LayerListModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column != 0)
        return {};
    if (!parent.isValid())
        return row < sectionCount() ? createIndex(row, 0, sectionRowId) : QModelIndex();
    if (!isSectionRow(parent) || std::size_t(row) >= rows(LayerSection(parent.row())).size())
        return {};
    return createIndex(row, 0, layerRowId(LayerSection(parent.row())));
}

// Section rows are top level, and a layer row's parent is rebuilt from its internal id.
QModelIndex LayerListModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == sectionRowId)
        return {};
    return sectionIndex(LayerSection(child.internalId() - 1));
}

// Layer rows have no children.
int LayerListModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return sectionCount();
    if (isSectionRow(parent))
        return int(rows(LayerSection(parent.row())).size());
    return 0;
}

int LayerListModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant LayerListModel::data(const QModelIndex& index, int role) const {
    // The display text is translated, while sectionKeyRole gives the fixed header strings that
    // stay the same in every language.
    if (isSectionRow(index)) {
        const bool overlay = LayerSection(index.row()) == LayerSection::overlay;
        switch (role) {
        case Qt::DisplayRole:
            return overlay ? tr("OVERLAY") : tr("BASE");
        case sectionKeyRole:
            return QString::fromLatin1(overlay ? overlayHeader : baseHeader);
        case isSectionRole:
            return true;
        default:
            return {};
        }
    }
    // Layer rows show their name as both text and tooltip, or an empty string when the layer has
    // no name.
    auto shown = layer(index);
    if (!shown)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return qt(shown->state().name.value_or(std::string()));
    case isSectionRole:
        return false;
    case loadFailureRole:
        // An empty variant means the media loaded, so a view can tell "no failure" apart from an
        // empty description.
        if (const auto& error = shown->loadError())
            return qt(error->description);
        return {};
    default:
        return {};
    }
}

QStringList LayerListModel::mimeTypes() const {
    // The private layer type carries dragged layers, and uri-list accepts files and URLs dropped
    // from elsewhere.
    return {layerPasteboardType(), QStringLiteral("text/uri-list")};
}

Qt::ItemFlags LayerListModel::flags(const QModelIndex& index) const {
    // Section rows take drops but cannot be selected or dragged.
    if (isSectionRow(index))
        return Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
    if (layer(index))
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled |
               Qt::ItemNeverHasChildren;
    // An invalid index, meaning the empty area below the rows, still accepts drops.
    return Qt::ItemIsDropEnabled;
}

} // namespace tandrel
