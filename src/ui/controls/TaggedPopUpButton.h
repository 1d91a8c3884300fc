#pragma once
// An inspector pop-up: items found by their tags, separators, an item that can be retitled (the
// inherit item), and the menu's life told as it happens: opened, an item highlighted, closed, and,
// after the close, the item the operator chose. connectPreview lets a MenuHighlightPreview try the
// highlighted items on the show.
#include "ui/controls/MenuHighlightPreview.h"
#include "ui/controls/PopUpMenuItems.h"

#include <QComboBox>

#include <optional>

namespace tandrel {

class TaggedPopUpButton final : public QComboBox {
    Q_OBJECT

public:
    explicit TaggedPopUpButton(QWidget* parent = nullptr);

    void setMenu(const PopUpMenu& menu);
    // No item is selected for a tag no item has.
    void selectItemWithTag(int tag);
    std::optional<int> selectedTag() const;
    // The item tagged as `item` takes its title and picture.
    void updateItem(const PopUpMenuItem& item);
    void setItemHidden(int tag, bool hidden);
    int indexOfTag(int tag) const;

    void showPopup() override;
    void hidePopup() override;

signals:
    void menuWillOpen();
    void itemHighlighted(int tag);
    void menuDidClose();
    void tagChosen(int tag);
};

template <class Target, class Value>
void connectPreview(TaggedPopUpButton* button, MenuHighlightPreview<Target, Value>& preview) {
    QObject::connect(button, &TaggedPopUpButton::menuWillOpen, button,
                     [&preview] { preview.menuWillOpen(); });
    QObject::connect(button, &TaggedPopUpButton::itemHighlighted, button,
                     [&preview](int tag) { preview.highlight(tag); });
    QObject::connect(button, &TaggedPopUpButton::menuDidClose, button,
                     [&preview] { preview.menuDidClose(); });
}

} // namespace tandrel
