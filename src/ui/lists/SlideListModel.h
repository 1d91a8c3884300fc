#pragma once
// The rows of the slide list: one per item (slide or cue mark) of the played composition, in item
// order, with no levels below. The rows mirror the composition as of the last reload; edits that
// change one row at a time (delete, drop) update the rows one by one so the view keeps its
// selection and scroll position. Rows are compared by object identity. Main thread only.
#include <QAbstractListModel>

#include <cstddef>
#include <memory>
#include <vector>

namespace tandrel {

class Composition;
class Item;

class SlideListModel final : public QAbstractListModel {
public:
    // Data roles beside the display text: "Slide" or "Cue"; and for a slide whose base layers'
    // media cannot all be shown, the first such layer's name with the reason.
    enum Role { kindRole = Qt::UserRole + 1, loadFailureRole };

    explicit SlideListModel(QObject* parent = nullptr);
    ~SlideListModel() override;

    const std::shared_ptr<Composition>& composition() const { return composition_; }
    const std::vector<std::shared_ptr<Item>>& items() const { return rows_; }

    // Takes the items afresh (a reset of the whole model); none: no rows.
    void reload(std::shared_ptr<Composition> composition);
    // Whether the rows still show the composition's items in order.
    bool isInStep() const;
    // Row by row: the composition already holds the change.
    void removeItemRow(std::size_t row);
    void insertItemRow(std::size_t row);
    // The item's row should be drawn again.
    void itemDidChange(const Item& item);

    // None for invalid indexes.
    std::shared_ptr<Item> item(const QModelIndex& index) const;
    // The row showing that very item; invalid when none does.
    QModelIndex indexOf(const Item& item) const;

    // QAbstractListModel
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Slide and cue records and file URLs; the list's drop rules decide what a drop does.
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }

private:
    std::shared_ptr<Composition> composition_;
    std::vector<std::shared_ptr<Item>> rows_;
};

} // namespace tandrel
