#pragma once
// Placing layers and a screen's picture on a canvas: layer boxes (relative to the centre, half the
// shorter side as unit, y down), margin boxes, fill modes, and the transforms of the eight image
// orientations. Image space starts at the bottom left with y up. Layout rectangles are made whole:
// floor of the origin, ceiling of the size.

#include "engine/image/Transform2D.h"
#include "model/records/LayerRect.h"
#include "model/records/ModelEnumerations.h"
#include "model/records/OrientationOptions.h"
#include "model/records/PlayerMargin.h"

#include <optional>

namespace tandrel {

// The rectangle of a layer box on `reference`.
Rect layerBoxRect(const LayerRect& box, const Rect& reference);
// The same before it is rounded to whole pixels: `normalizedBox` of it gives `box` back.
Rect exactLayerBoxRect(const LayerRect& box, const Rect& reference);
// The box of `rect` on `reference`; nothing on a reference of zero size, where a box has no
// meaning.
std::optional<LayerRect> normalizedBox(const Rect& rect, const Rect& reference);
// The part of `parent` inside margins given as fractions of its sides.
Rect marginRect(const PlayerMargin& margin, const Rect& parent);
// A picture of size (width, height) fitted into `target` by the fill mode, centred on it.
Rect placedRect(double width, double height, const Rect& target, FillMode mode);

// Orientations 5 to 8 turn the picture by a quarter, exchanging width and height.
bool isQuarterTurn(ImageOrientation orientation);
// Turns a picture stored in `orientation` upright, its extent keeping its lower-left corner
// (what decoders do with an image file's orientation tag). Unbounded extents are left alone.
Transform2D orientationTransform(ImageOrientation orientation, const Rect& extent);
// The same turn about the centre of `parent`, onto the centre of `parent` with its sides
// exchanged for the quarter turns: the full-canvas layouts.
Transform2D canvasOrientationTransform(ImageOrientation orientation, const Rect& parent);

} // namespace tandrel
