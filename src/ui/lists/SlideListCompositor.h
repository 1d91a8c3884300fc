#pragma once
// What the slide list and its cells use of the document window's compositor besides what the layer
// list uses: the composition the preview plays, the editing selection of slides and cue marks, the
// slide the preview shows and the shape of the previewed canvas. Main thread only.
#include "ui/lists/LayerListCompositor.h"

#include <memory>
#include <string_view>
#include <vector>

namespace tandrel {

class Composition;
class Item;

class SlideListCompositor : public LayerListCompositor {
public:
    // Posted with notificationSender() as object whenever the selected items are set.
    static constexpr std::string_view currentItemDidChangeNotification = "currentItemDidChange";

    // The composition the preview plays: the previewed item's, else a stand-alone one.
    virtual std::shared_ptr<Composition> playedComposition() const = 0;
    virtual const std::vector<std::shared_ptr<Item>>& selectedItems() const = 0;
    // The first item decides where the previewed item goes; posts "currentItemDidChange".
    virtual void setSelectedItems(std::vector<std::shared_ptr<Item>> items) = 0;
    // The previewed item's screens and the preview go to that slide of the played composition, on
    // the track they play (none: they stay).
    virtual void showSlide(const std::shared_ptr<Slide>& slide) = 0;
    // Width over height of the previewed canvas inside its margins; 16/9 without a player.
    virtual double canvasAspect() const = 0;
};

} // namespace tandrel
