#pragma once
// The bottom pane of the inspector column: the compositor's first selected item (a slide or a cue
// mark) with its icon, editable name, identifier and, for a cue mark, its quick key. It follows the
// window's compositor and redraws on every change of the item and of a cue mark's cue.
#include "model/foundation/ScopedObserver.h"
#include "ui/inspectors/ItemInspectorState.h"
#include "ui/window/SceneDocumentController.h"

#include <memory>

class QLabel;
class QLineEdit;

namespace tandrel {

class Cue;
class InspectorView;
class Item;

class ItemInspectorPane final : public DocumentPane {
public:
    explicit ItemInspectorPane(QWidget* parent = nullptr);
    void compositorDidChange() override;

    const std::shared_ptr<Item>& item() const { return item_; }
    const ItemInspectorState& state() const { return state_; }
    QLineEdit* nameField() const { return name_; }

private:
    void updateItem();
    void refresh();
    void takeName();

    std::shared_ptr<WindowCompositor> compositor_;
    std::shared_ptr<Item> item_;
    std::shared_ptr<Cue> cue_;
    ScopedObserver selectionObserver_;
    ScopedObserver itemObserver_;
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
