/*
 * Builds a row's display state from the item and the list's compositor, and places a still inside
 * the picture box by fill mode. Without a compositor the defaults stay: a 16:9 aspect, aspect fit,
 * no playing mark and no player for choosing the base layer.
 */
#include "ui/lists/SlideCellState.h"

#include "model/CueMark.h"
#include "model/Layer.h"
#include "model/PlayerItem.h"
#include "model/Slide.h"
#include "ui/lists/LayerCellState.h"
#include "ui/lists/SlideListCompositor.h"
#include "ui/lists/SlideListController.h"

namespace tandrel {

SlideCellState slideCellState(const Item& item, const SlideListController& list) {
    SlideCellState state;
    state.name = item.name();
    const auto& compositor = list.compositor();
    if (compositor) {
        state.aspect = compositor->canvasAspect();
        if (auto player = compositor->player())
            state.fill = player->effectiveFillMode();
    }
    const auto* slide = dynamic_cast<const Slide*>(&item);
    if (!slide) {
        state.isCueMark = dynamic_cast<const CueMark*>(&item) != nullptr;
        return state;
    }
    // With no compositor, nullopt is passed as the player ID.
    state.baseLayer = slide->baseLayerForPlayer(compositor ? compositor->playerID() : std::nullopt);
    if (state.baseLayer)
        state.kindSymbol = std::string(layerKindSymbolName(state.baseLayer->kind()));
    state.playing = compositor && compositor->currentSlide().get() == slide;
    return state;
}

QRect placedPicture(QSize picture, const QRect& box, FillMode fill) {
    // An empty picture or stretch mode uses the whole box.
    if (picture.isEmpty() || fill == FillMode::stretchFill)
        return box;
    // Example: a 200 by 100 picture in an 80 by 48 box fits as 80 by 40 at y offset 4, or fills as
    // 96 by 48 at x offset -8 and is cropped by the caller's clip.
    const QSize size = picture.scaled(
        box.size(), fill == FillMode::aspectFill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    return {box.left() + (box.width() - size.width()) / 2, box.top() + (box.height() - size.height()) / 2,
            size.width(), size.height()};
}

} // namespace tandrel
