#pragma once
// The bottom pane of the inspector column: the compositor's first selected item (a slide or a cue
// mark) with its icon, editable name, identifier and, for a cue mark, its quick key. It follows the
// window's compositor and redraws on every change of the item and of a cue mark's cue.
#include "model/foundation/ScopedObserver.h"
#include "ui/inspectors/ItemInspectorState.h"
#include "ui/window/FollowingPane.h"
#include "ui/window/ItemRelatedViewController.h"

class QLabel;
class QLineEdit;

namespace tandrel {

class InspectorView;

class ItemInspectorPane final : public FollowingPane<ItemRelatedViewController> {
public:
    explicit ItemInspectorPane(QWidget* parent = nullptr);

    const ItemInspectorState& state() const { return state_; }
    QLineEdit* nameField() const { return name_; }

private:
    void udpateForItemData() override;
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

// Puts the inspector panes into the document window's inspector column.
void installInspectorPanes(InspectorView& inspector);

} // namespace tandrel
