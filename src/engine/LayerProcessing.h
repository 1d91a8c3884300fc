#pragma once
// The image steps of the frame processor: key, geometry, blur and colour pass. Each only extends
// the picture's recipe; nothing is rendered here. Blur and the colour controls work in extended
// linear sRGB, the rest in the working space (sRGB-encoded). Steps with neutral settings are
// skipped, except the final colour filter.

#include "engine/FrameProcessorConfiguration.h"
#include "engine/image/ImageRecipe.h"

#include <optional>

namespace tandrel {

// The blur is computed on a picture of at most this many pixels …
inline constexpr double blurReferenceArea = 1920.0 * 1080.0;
// … with a radius of at most this many pixels; the result is scaled back.
inline constexpr double blurMaxRadius = 32;

// How a blur is done: at `scale`, with `radius` pixels (after scaling), fitted to `target`.
struct BlurPlan {
    double scale = 1;
    double radius = 0;
    Rect target;
};

ImageRecipe applyKey(const ImageRecipe& image, LayerTransparency key);
// The rectangle a box layout fits into and a blur keeps to.
Rect targetRect(const FrameProcessorSettings& settings, const Rect& parent);
// The picture turned upright from `orientation`.
ImageRecipe orientedImage(const ImageRecipe& image, ImageOrientation orientation);
ImageRecipe applyGeometry(const ImageRecipe& image, const FrameProcessorSettings& settings,
                          const Rect& parent);
// Nothing when the settings ask for no blur.
std::optional<BlurPlan> blurPlan(const FrameProcessorSettings& settings, const Rect& parent);
ImageRecipe applyBlur(const ImageRecipe& image, const FrameProcessorSettings& settings, const Rect& parent);
ImageRecipe applyColor(const ImageRecipe& image, const FrameProcessorSettings& settings);
// Black in `picture`'s form (kinds, transforms and texture forms, see BlackPictures.h) over its
// extent, holding none of its pixels; nothing for pictures of other kinds. A layer whose media
// changes keeps it as its last picture: the new media's stand-in is drawn as the old picture was.
std::optional<ImageRecipe> pictureForm(const ImageRecipe& picture);
// What a layer shows while its media is not at hand, shaped as `picture` (a still's pixels or a
// video's planes, under the picture's own transforms) so that the processing with `settings` draws
// it with `picture`'s shader: a still's stand-in covers the whole target in black, as an unbounded
// black does, a video's the place of its picture. Nothing for pictures of other kinds.
std::optional<ImageRecipe> blackStandIn(const ImageRecipe& picture, const FrameProcessorSettings& settings,
                                        const Rect& parent);

} // namespace tandrel
