#pragma once
// The nodes of an image recipe. Immutable and shared between recipes; each carries its extent
// and a structural hash (equal recipes of equal inputs hash equal), which is what a renderer
// caches its results by. Executors read them; everyone else builds them through ImageRecipe.

#include "engine/av/VideoPicture.h"
#include "engine/image/BlendModes.h"
#include "engine/image/Color.h"
#include "engine/image/ColorOp.h"
#include "engine/image/PixelBuffer.h"
#include "engine/image/Rect.h"
#include "engine/image/Transform2D.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tandrel {

enum class ImageNodeKind : std::uint8_t {
    pixels,       // a PixelBuffer, extent (0, 0, width, height) (a stand-in's: stretched over its own)
    video,        // the planes of a decoded video picture, extent (0, 0, width, height) (likewise)
    constant,     // one colour everywhere
    checkerboard, // squares of `width` in two colours, a corner at `centre`
    stripes,      // vertical stripes of `width` in two colours, an edge at `centre`
    crop,         // the input inside `rect`, transparent outside
    transform,    // the input moved by `transform`
    clamp,        // the input inside `rect`, its edge pixels extended without bound outside
    colorOps,     // `ops` applied in order to the input's straight colour
    blend,        // `input` (foreground) over `background` by the mode `blend`, or, with
                  // `sourceIn`, the foreground where the background is (scaled by its alpha)
    blur,         // the input blurred by `radius` pixels, in the input's own colour values
    intermediate, // the input, rendered and kept as a picture of its own
};

enum class Sampling : std::uint8_t { linear, nearest };
enum class BlurKind : std::uint8_t { gaussian, disc };

struct ImageNode {
    ImageNodeKind kind = ImageNodeKind::constant;
    Rect extent;
    std::uint64_t hash = 0;

    std::shared_ptr<const ImageNode> input;
    std::shared_ptr<const ImageNode> background;

    std::shared_ptr<const PixelBuffer> pixels;
    av::VideoPicturePointer video;
    Color color0;
    Color color1;
    Point centre;
    double width = 0;
    Rect rect;
    Transform2D transform;
    Sampling sampling = Sampling::linear;
    std::vector<ColorOp> ops;
    LayerBlending blend{}; // normal
    bool sourceIn = false;
    // A blend whose foreground is left out: it draws its background alone, through the same passes
    // (and shaders) as with the foreground shown.
    bool foregroundHidden = false;
    BlurKind blurKind = BlurKind::gaussian;
    double radius = 0;
};

// How far, in pixels, a blur reaches beyond each pixel.
double blurReach(BlurKind kind, double radius);

} // namespace tandrel
