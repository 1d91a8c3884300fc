/*
 * Fills a QComboBox from a PopUpMenu, storing each item's tag under a private data role, and turns
 * the combo box's index-based highlighted and activated signals into tag-based itemHighlighted and
 * tagChosen; separators carry no tag, so they emit neither. showPopup and hidePopup are wrapped so
 * that menuWillOpen comes before the list opens and menuDidClose after it closes, the order
 * connectPreview forwards to a preview.
 */
#include "ui/controls/TaggedPopUpButton.h"

#include "ui/controls/SymbolIcons.h"

#include <QListView>

namespace tandrel {
namespace {

// One above Qt::UserRole, the role that itemData reads by default, so tags do not mix with plain
// item data.
constexpr int popUpTagRole = Qt::UserRole + 1;

} // namespace

TaggedPopUpButton::TaggedPopUpButton(QWidget* parent) : QComboBox(parent) {
    // Narrow inspector columns shorten long titles rather than widen the column.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    connect(this, &QComboBox::highlighted, this, [this](int index) {
        const QVariant tag = itemData(index, popUpTagRole);
        if (tag.isValid())
            emit itemHighlighted(tag.toInt());
    });
    connect(this, &QComboBox::activated, this, [this](int index) {
        const QVariant tag = itemData(index, popUpTagRole);
        if (tag.isValid())
            emit tagChosen(tag.toInt());
    });
}

void TaggedPopUpButton::setMenu(const PopUpMenu& menu) {
    // Blocking signals keeps the clear, the additions and the final reset from announcing
    // selection changes.
    const QSignalBlocker blocker(this);
    clear();
    for (const PopUpMenuItem& item : menu) {
        if (item.separator) {
            insertSeparator(count());
            continue;
        }
        addItem(QString::fromStdString(item.title));
        // The new item is always the last one, at count() - 1.
        setItemData(count() - 1, item.tag, popUpTagRole);
        if (!item.symbol.empty())
            setItemIcon(count() - 1, symbolIcon(item.symbol));
    }
    // Nothing is selected after a rebuild, so selectedTag returns nullopt until selectItemWithTag.
    setCurrentIndex(-1);
}

int TaggedPopUpButton::indexOfTag(int tag) const {
    return findData(tag, popUpTagRole);
}

void TaggedPopUpButton::selectItemWithTag(int tag) {
    const QSignalBlocker blocker(this);
    // findData gives -1 for an unknown tag, and setCurrentIndex(-1) then clears the selection.
    setCurrentIndex(indexOfTag(tag));
}

std::optional<int> TaggedPopUpButton::selectedTag() const {
    const QVariant tag = currentData(popUpTagRole);
    // Invalid when there is no current item.
    return tag.isValid() ? std::optional(tag.toInt()) : std::nullopt;
}

void TaggedPopUpButton::updateItem(const PopUpMenuItem& item) {
    const int index = indexOfTag(item.tag);
    if (index < 0)
        return;
    setItemText(index, QString::fromStdString(item.title));
    // An empty symbol clears any earlier icon.
    setItemIcon(index, item.symbol.empty() ? QIcon() : symbolIcon(item.symbol));
}

void TaggedPopUpButton::setItemHidden(int tag, bool hidden) {
    // Does nothing when the pop-up's view is not a QListView or no item has the tag.
    if (auto* list = qobject_cast<QListView*>(view()))
        if (const int index = indexOfTag(tag); index >= 0)
            list->setRowHidden(index, hidden);
}

void TaggedPopUpButton::showPopup() {
    emit menuWillOpen();
    QComboBox::showPopup();
}

void TaggedPopUpButton::hidePopup() {
    QComboBox::hidePopup();
    // Emitted only after the base class has closed the list.
    emit menuDidClose();
}

} // namespace tandrel
