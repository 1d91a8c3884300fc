#pragma once
// A pane of the selected item: besides its player item it follows the compositor's first selected
// item (a slide or a cue mark), its state, and for a cue mark the show's cue of the same
// identifier. Main thread only.
#include "ui/editing/PlayerRelatedViewController.h"

namespace tandrel {

class Cue;
class CueMark;
class Item;
class Slide;
class WindowCompositor;

// The show's cue of a cue mark: the first cue of its scene with the mark's identifier; none once
// the composition or its scene has gone.
std::shared_ptr<Cue> cueOfMark(const CueMark& mark);

class ItemRelatedViewController : public PlayerRelatedViewController {
public:
    void viewDidLoad() override;

    // Follows the selection of `compositor` from now on, re-reading it even when it equals the last
    // one's (none: no item).
    void compositorDidChange(std::shared_ptr<WindowCompositor> compositor);
    const std::shared_ptr<WindowCompositor>& compositor() const { return compositor_; }

    // Takes the compositor's first selected item again (not while typing holds the pane).
    virtual void updateItem();
    const std::shared_ptr<Item>& item() const { return item_; }
    // The item when it is a slide.
    const std::shared_ptr<Slide>& slide() const { return slide_; }
    // The item when it is a cue mark, and its cue.
    const std::shared_ptr<CueMark>& cueMark() const { return cueMark_; }
    const std::shared_ptr<Cue>& cue() const { return cue_; }

protected:
    void followSelection() override;
    // The item's state changed, or the item did.
    virtual void udpateForItemData() {}
    // The pane is about to follow another item; `item()` is still the one it showed.
    virtual void itemWillChange() {}

private:
    void setItem(std::shared_ptr<Item> item);

    std::shared_ptr<WindowCompositor> compositor_;
    std::shared_ptr<Item> item_;
    std::shared_ptr<Slide> slide_;
    std::shared_ptr<CueMark> cueMark_;
    std::shared_ptr<Cue> cue_;
    ScopedObserver selectionObserver_;
    ScopedObserver itemObserver_;
};

} // namespace tandrel
