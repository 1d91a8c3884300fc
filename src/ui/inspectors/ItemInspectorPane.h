#pragma once
// The bottom pane of the inspector column: the compositor's first selected item (a slide or a cue
// mark) with its icon, editable name, identifier and, for a cue mark, its quick key. It follows the
// window's compositor and redraws on every change of the item and of a cue mark's cue.
#include "model/foundation/ScopedObserver.h"
#include "ui/editing/FollowingPane.h"
#include "ui/editing/ItemRelatedViewController.h"
#include "ui/inspectors/ItemInspectorState.h"

class QLabel;
class QLineEdit;

namespace tandrel {

class ItemInspectorPane final : public FollowingPane<ItemRelatedViewController> {
public:
    explicit ItemInspectorPane(QWidget* parent = nullptr);

    const ItemInspectorState& state() const { return state_; }
    QLineEdit* nameField() const { return name_; }

private:
    void udpateForItemData() override;
    void itemWillChange() override;
    void refresh();
    void takeName();

    ScopedObserver cueObserver_;
    ItemInspectorState state_;
    QWidget* stack_;
    QLabel* noSelection_;
    QLabel* header_;
    QLabel* icon_;
    QLineEdit* name_;
    QLabel* details_;
    QWidget* quickKeyRow_;
    QLabel* quickKey_;
};

// Puts the layer and item inspectors into their containers in the document window's inspector
// column.
void installInspectorPanes(QWidget& layerContainer, QWidget& itemContainer);

} // namespace tandrel
