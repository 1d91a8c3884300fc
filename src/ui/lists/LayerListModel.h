#pragma once
// The rows of the layer list: a section row for the overlay layers of the composition, then, while
// the preview is on a slide, a section row for that slide's base layers, each with its layers as
// children. Section rows can be neither selected nor dragged. The rows mirror the model as of the
// last reload; edits that change one row at a time (delete, drop) update the rows one by one so
// the view keeps its selection and scroll position. Main thread only.
#include <QAbstractItemModel>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace tandrel {

class Composition;
class Layer;
class Slide;

enum class LayerSection { overlay = 0, base = 1 };

class LayerListModel final : public QAbstractItemModel {
public:
    // What the section rows are known by.
    static constexpr const char* overlayHeader = "<OVERLAY>";
    static constexpr const char* baseHeader = "<BASE>";
    // Data roles beside the display text. The load failure role carries why the layer's media
    // cannot be shown, and nothing while it can.
    enum Role { sectionKeyRole = Qt::UserRole + 1, isSectionRole, loadFailureRole };

    explicit LayerListModel(QObject* parent = nullptr);
    ~LayerListModel() override;

    const std::shared_ptr<Composition>& composition() const { return composition_; }
    const std::shared_ptr<Slide>& slide() const { return slide_; }

    // Takes the lists afresh (a reset of the whole model).
    void reload(std::shared_ptr<Composition> composition, std::shared_ptr<Slide> slide);
    // Whether the rows still show the composition's overlays and the slide's base layers in order.
    bool isInStep() const;
    // Row by row: the model already holds the change.
    void removeLayerRow(LayerSection section, std::size_t index);
    void insertLayerRow(LayerSection section, std::size_t index);
    // The layer's row should be drawn again (its toggle, its name, its load failure).
    void layerDidChange(const Layer& layer);

    // --- Lookups ---
    std::vector<std::shared_ptr<Layer>> layers(LayerSection section) const;
    // None for section rows and invalid indexes.
    std::shared_ptr<Layer> layer(const QModelIndex& index) const;
    std::optional<LayerSection> section(const QModelIndex& index) const;
    bool isSectionRow(const QModelIndex& index) const;
    // The row of a section, invalid for the base section while there is no slide.
    QModelIndex sectionIndex(LayerSection section) const;
    // The row showing that very layer; invalid when none does.
    QModelIndex indexOf(const Layer& layer) const;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Layer records and file URLs; the list's drop rules decide what a drop does.
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }

private:
    std::vector<std::shared_ptr<Layer>>& rows(LayerSection section);
    const std::vector<std::shared_ptr<Layer>>& rows(LayerSection section) const;
    int sectionCount() const { return slide_ ? 2 : 1; }

    std::shared_ptr<Composition> composition_;
    std::shared_ptr<Slide> slide_;
    std::vector<std::shared_ptr<Layer>> overlays_;
    std::vector<std::shared_ptr<Layer>> bases_;
};

} // namespace tandrel
