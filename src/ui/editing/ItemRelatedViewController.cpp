/*
 * Tracks the compositor's first selected item and the objects derived from it. compositorDidChange
 * and the selection notification both go through updateItem, which does nothing while
 * waitsForTyping holds the pane; followSelection runs it again. setItem replaces the item's
 * observer and the slide, cue-mark and cue pointers together, then calls udpateForItemData.
 */
#include "ui/editing/ItemRelatedViewController.h"

#include "model/Composition.h"
#include "model/Cue.h"
#include "model/CueMark.h"
#include "model/Scene.h"
#include "model/Slide.h"
#include "model/foundation/StateChange.h"
#include "ui/editing/WindowCompositor.h"

namespace tandrel {

std::shared_ptr<Cue> cueOfMark(const CueMark& mark) {
    auto composition = mark.composition();
    // The composition's enclosing scene must be a Scene; any other kind yields no cue.
    auto scene = composition ? std::dynamic_pointer_cast<Scene>(composition->enclosingScene()) : nullptr;
    if (!scene)
        return nullptr;
    for (const auto& cue : scene->cues())
        if (cue->identifier() == mark.identifier())
            return cue;
    return nullptr;
}

void ItemRelatedViewController::viewDidLoad() {
    PlayerRelatedViewController::viewDidLoad();
    udpateForItemData();
}

void ItemRelatedViewController::compositorDidChange(std::shared_ptr<WindowCompositor> compositor) {
    // The old compositor's observer is dropped first, so its notifications no longer reach
    // updateItem once the compositor is replaced.
    selectionObserver_ = {};
    compositor_ = std::move(compositor);
    updateItem();
    if (compositor_)
        selectionObserver_ =
            ScopedObserver(std::string(WindowCompositor::currentItemDidChangeNotification),
                           compositor_->notificationSender(), [this](const Notification&) { updateItem(); });
}

void ItemRelatedViewController::followSelection() {
    PlayerRelatedViewController::followSelection();
    updateItem();
}

void ItemRelatedViewController::updateItem() {
    if (waitsForTyping())
        return;
    std::shared_ptr<Item> item;
    if (compositor_ && !compositor_->selectedItems().empty())
        item = compositor_->selectedItems().front();
    setItem(std::move(item));
}

void ItemRelatedViewController::setItem(std::shared_ptr<Item> item) {
    // An identical pointer skips everything, including itemWillChange and udpateForItemData; a
    // switch to no item still runs them both.
    if (item == item_)
        return;
    // Called before item_ is replaced, so a subclass still sees the old item.
    itemWillChange();
    noteSubjectChange();
    item_ = std::move(item);
    itemObserver_ = item_ ? ScopedObserver(std::string(stateDidChangeNotification), item_.get(),
                                           [this](const Notification&) { udpateForItemData(); })
                          : ScopedObserver();
    slide_ = std::dynamic_pointer_cast<Slide>(item_);
    cueMark_ = std::dynamic_pointer_cast<CueMark>(item_);
    // The derived fields are all set before udpateForItemData, so it reads the new ones.
    cue_ = cueMark_ ? cueOfMark(*cueMark_) : nullptr;
    udpateForItemData();
}

} // namespace tandrel
