#pragma once
// What one slide-list row shows, decided without widgets. A slide row: its name, the base layer whose
// picture it shows (the one the previewed player shows) with the symbol of its kind for when that
// layer has no picture, whether the preview is on it (the playing indicator and the accent border),
// and the shape of the previewed canvas with the player's fill mode for the picture. A cue-mark
// row: the mark's name.
#include "model/records/ModelEnumerations.h"

#include <QRect>
#include <QSize>

#include <memory>
#include <string>

namespace tandrel {

class Item;
class Layer;
class SlideListController;

struct SlideCellState {
    bool isCueMark = false;
    std::string name;
    std::shared_ptr<Layer> baseLayer;
    // Empty: no symbol (blank and info layers, and no layer at all).
    std::string kindSymbol;
    bool playing = false;
    double borderWidth() const { return playing ? 3.0 : 1.0; }
    double aspect = 16.0 / 9.0;
    FillMode fill = FillMode::aspectFit;
};

SlideCellState slideCellState(const Item& item, const SlideListController& list);

// Where a picture of `picture` size goes in `box`: whole inside it (fit), covering it (fill,
// cropped by the box), or stretched to it.
QRect placedPicture(QSize picture, const QRect& box, FillMode fill);

} // namespace tandrel
