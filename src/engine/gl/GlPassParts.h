#pragma once
// Where a compositing pass may leave layers out. A layer folded into the pass costs its whole chain
// at every pixel of the pass, also where its picture does not reach (GPUs that run both sides of a
// branch pay it in full). Layers much smaller than the pass are left out of the pixels they do not
// reach: the pass is drawn in parts (rectangles of whole pixels, each drawn once), every part with
// a shader of only the layers that reach it. A layer left out leaves what lies beneath it as it
// is, exactly as its transparent pixels do, so the picture is the same.

#include "engine/gl/GlPassBuilder.h"

#include <vector>

namespace tandrel {

struct GlPassPart {
    std::vector<const ImageNode*> omitted; // blends of the layers left out
    Rect bounds;                           // of the cells
    std::vector<Rect> cells;
};

// The parts of `region` (whole pixels) given the layers a pass over it folds; none when every
// layer covers much of the region, or the parts would be too many to gain.
std::vector<GlPassPart> passParts(const std::vector<GlPassSource::Layer>& layers, const Rect& region);

} // namespace tandrel
