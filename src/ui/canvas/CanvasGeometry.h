#pragma once
// The geometry of editing boxes on the canvas, in drawable pixels with the origin at the lower left:
// which box a point hits (selected boxes win within a tolerance), which edges a point near a box's
// border grabs, the cursor that shows them, and the box a drag makes from its start box.
#include "engine/LayoutEditing.h"
#include "engine/image/Rect.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tandrel {

// Box edges in view orientation; all four move the whole box.
enum ResizeEdge : std::uint8_t { top = 1, left = 2, bottom = 4, right = 8 };
using ResizeEdges = std::uint8_t;
inline constexpr ResizeEdges wholeBox = top | left | bottom | right;

enum class CanvasCursor { arrow, resizeNS, resizeEW, resizeNWSE, resizeNESW };

// How far around a box (and inside its border) the pointer still grabs it.
inline constexpr double editingTolerance = 8.0;

using EditingItems = std::vector<std::shared_ptr<LayoutEditing>>;

// Only rectangle boxes are hit; skew boxes and items without a box never are.
bool containsPoint(const LayoutEditing& item, Point point);
bool nearlyContainsPoint(const LayoutEditing& item, Point point);

// A selected layer box that nearly contains the point, else the first item containing it, else
// the last item that is no layer (the canvas, whether or not it contains the point).
std::shared_ptr<LayoutEditing> itemAtPoint(const EditingItems& items, const EditingItems& selected,
                                           Point point);

// The canvas is editable only in the player view; a layer whenever it has a box.
bool isEditable(const LayoutEditing& item, bool playerView);

// The edges the point grabs: the whole box inside the border band or outside the box's reach,
// else the edges whose side of the band the point is on.
ResizeEdges edgesAt(const Rect& box, Point point);
CanvasCursor cursorFor(ResizeEdges edges);

// The start box with the grabbed edges moved by (dx, dy). The box never turns inside out: an edge
// stops one pixel before the opposite one. Within `bounds` (the canvas item's) it stays inside.
Rect draggedRect(const Rect& start, ResizeEdges edges, double dx, double dy,
                 const std::optional<Rect>& bounds = std::nullopt);

} // namespace tandrel
