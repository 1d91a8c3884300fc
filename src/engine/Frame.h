#pragma once
// What a frame source hands out: a picture (a lazy image recipe) with three attributes. An absent
// std::optional<Frame> means "nothing new"; a present frame without an image shows nothing.

#include "engine/image/ImageRecipe.h"

#include <optional>

namespace tandrel {

struct Frame {
    std::optional<ImageRecipe> image;
    // The picture carries values beyond standard range.
    bool wantsExtendedDynamicRange = false;
    // Placeholder content only (black or nothing): lets a player's output dim its display.
    bool dimmed = false;
    // How the picture is blended over what lies beneath it when composited.
    LayerBlending blending{}; // normal

    // No image, dimmed.
    static const Frame& empty();
    // An unbounded opaque black picture, dimmed.
    static const Frame& black();
};

} // namespace tandrel
