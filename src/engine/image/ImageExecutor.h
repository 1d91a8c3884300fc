#pragma once
// Turns image recipes into pixels. The GL executor is the one implementation; the interface keeps
// the recipes, frames and renderer free of any graphics API.

#include "engine/image/ImageRecipe.h"

#include <cstdint>
#include <vector>

namespace tandrel {

// Where a render goes: an API handle (a GL framebuffer name, 0 for the default one) and its size.
struct RenderDestination {
    std::uint32_t handle = 0;
    int width = 0;
    int height = 0;
};

// What the last render or read did on the GPU.
struct RenderStatistics {
    int passes = 0;        // draws of every kind
    int blurPasses = 0;    // of which blur kernels
    int blends = 0;        // blend kernels evaluated inside those passes
    int uploads = 0;       // pixel buffers sent to the GPU
    int reusedResults = 0; // rendered pictures taken from the cache instead of being drawn again
    int partDraws = 0;     // draws over parts of a pass, each part without the small layers it misses
    int programsBuilt = 0; // shaders compiled and linked (each costs far more than a draw)
    // Draws by a program with textures of forms (format, sides powers of two or not) it had not
    // drawn with: a software GL builds a variant of the program for each, costing as much as a build.
    int newTextureForms = 0;
};

class ImageExecutor {
public:
    virtual ~ImageExecutor() = default;

    // Draws `region` of the image (whole pixels) into the destination, the region's lower-left
    // corner at the destination's lower-left pixel.
    virtual void render(const ImageRecipe& image, const Rect& region,
                        const RenderDestination& destination) = 0;
    // The premultiplied RGBA values of `region` (whole pixels), rows from the bottom up.
    virtual std::vector<float> readPixels(const ImageRecipe& image, const Rect& region) = 0;
    virtual const RenderStatistics& lastStatistics() const = 0;
};

} // namespace tandrel
