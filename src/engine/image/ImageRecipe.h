#pragma once
// A lazy picture: the recipe of sources, crops, transforms, colour operations, blurs and blends
// that produces it. Building one is cheap plain C++ on the main thread; nothing is drawn until an
// ImageExecutor renders it. Recipes are values that share their nodes.

#include "engine/image/ImageNode.h"

#include <memory>

// A node is shared by the recipes holding it and goes with the last of them: a reference or pointer
// to the node of a recipe that is not kept (a function's result) dangles once its statement ends.
// Clang marks such a binding (-Wdangling, an error in this build).
#if defined(__clang__)
#define TANDREL_LIFETIME_BOUND [[clang::lifetimebound]]
#else
#define TANDREL_LIFETIME_BOUND
#endif

namespace tandrel {

class ImageRecipe {
public:
    static ImageRecipe pixels(std::shared_ptr<const PixelBuffer> buffer);
    // A video picture as the decoder left it; converted to RGB where it is sampled.
    static ImageRecipe video(av::VideoPicturePointer picture);
    // Opaque black over `extent`, in the form of `like` (a still's pixels or a video's planes of its
    // format), from a few texels: drawn through the shader a picture of that form is drawn with, so
    // that a layer standing in for its picture takes that picture's program.
    static ImageRecipe standIn(const ImageNode& like, const Rect& extent);
    // Unbounded images.
    static ImageRecipe constantColor(Color color);
    static ImageRecipe checkerboard(Point centre, double width, Color color0, Color color1);
    static ImageRecipe stripes(Point centre, double width, Color color0, Color color1);

    Rect extent() const { return node_->extent; }
    std::uint64_t hash() const { return node_->hash; }
    const ImageNode& node() const TANDREL_LIFETIME_BOUND { return *node_; }
    const std::shared_ptr<const ImageNode>& nodePointer() const TANDREL_LIFETIME_BOUND { return node_; }

    ImageRecipe cropped(const Rect& rect) const;
    // As cropped(), but a node also where `rect` holds the whole image (see placed()).
    ImageRecipe keptIn(const Rect& rect) const;
    ImageRecipe transformed(const Transform2D& transform, Sampling sampling = Sampling::linear) const;
    // As transformed(), but a node also where `transform` moves nothing: a layer's picture takes
    // one shape (and shader) wherever it is placed, whether its size matches its box or not.
    ImageRecipe placed(const Transform2D& transform) const;
    // The pixels of `rect` (transparent where the image has none), its edge pixels extended
    // without bound.
    ImageRecipe clamped(const Rect& rect) const;
    // Consecutive colour operations join one node (and one pass); a conversion followed by its
    // inverse drops both.
    ImageRecipe applying(const ColorOp& op) const;
    ImageRecipe blurred(BlurKind kind, double radius) const;
    // This image as the foreground over `background`, by a layer blend mode (engine/image/BlendModes.h).
    ImageRecipe blended(LayerBlending mode, const ImageRecipe& background) const;
    // `background` alone, drawn as blended() draws this image over it: a layer without a picture
    // keeps its place (and the shader of the stack it is in) with its last picture left out.
    ImageRecipe hiddenOver(LayerBlending mode, const ImageRecipe& background) const;
    // Source over.
    ImageRecipe composited(const ImageRecipe& background) const;
    // This image where `background` is, scaled by the background's alpha.
    ImageRecipe sourceIn(const ImageRecipe& background) const;
    // Marks a result worth its own picture: rendered in a pass of its own and reused while the
    // recipe stays the same.
    ImageRecipe intermediate() const;

    friend bool operator==(const ImageRecipe& a, const ImageRecipe& b) {
        return a.node_ == b.node_ || a.hash() == b.hash();
    }

private:
    explicit ImageRecipe(std::shared_ptr<const ImageNode> node) : node_(std::move(node)) {}
    static ImageRecipe make(ImageNode node);

    std::shared_ptr<const ImageNode> node_;
};

} // namespace tandrel
