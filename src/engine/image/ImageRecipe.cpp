/*
 * Builds image recipes as immutable, shared node trees: each builder fills an ImageNode, and
 * make() hashes it and wraps it. A node's hash mixes its kind, its inputs' hashes and the fields
 * its kind uses, so equal trees over equal pictures hash equal. Builders simplify as they go:
 * crops of crops, transforms of transforms and runs of colour operations fold into one node,
 * cancelling conversions drop out, and requests that change nothing return the recipe unchanged.
 */
#include "engine/image/ImageRecipe.h"

#include "engine/image/BlackPictures.h"

#include <bit>
#include <cmath>

namespace tandrel {

// A Gaussian reaches three radii and a disc one, rounded up, so radius 2.5 gives 8 and 3.
double blurReach(BlurKind kind, double radius) {
    return kind == BlurKind::gaussian ? std::ceil(3 * radius) : std::ceil(radius);
}

namespace {

class Hasher {
public:
    void add(std::uint64_t v) {
        // splitmix64 finaliser over a running combination: cheap and well mixed.
        std::uint64_t z = state_ + 0x9e3779b97f4a7c15ull + v;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        state_ = z ^ (z >> 31);
    }
    // v == 0 also holds for -0.0, so both zeros hash alike.
    void add(double v) { add(std::bit_cast<std::uint64_t>(v == 0 ? 0.0 : v)); }
    void add(float v) { add(double(v)); }
    void add(const Rect& r) {
        add(r.x);
        add(r.y);
        add(r.width);
        add(r.height);
    }
    void add(const Color& c) {
        add(c.red);
        add(c.green);
        add(c.blue);
        add(c.alpha);
    }
    std::uint64_t value() const { return state_; }

private:
    std::uint64_t state_ = 0x5bd1e995ull;
};

// Inputs enter by their hash, so a node's hash covers its whole subtree; the node's own hash field
// is not read, so a node copied from another can be rehashed.
std::uint64_t hashOf(const ImageNode& n) {
    Hasher h;
    h.add(std::uint64_t(n.kind));
    if (n.input)
        h.add(n.input->hash);
    if (n.background)
        h.add(n.background->hash);
    switch (n.kind) {
    // A stand-in stretches a few texels over an extent of its own.
    case ImageNodeKind::pixels:
        h.add(n.pixels->identity());
        h.add(n.extent);
        break;
    case ImageNodeKind::video:
        h.add(n.video->identity);
        h.add(n.extent);
        break;
    case ImageNodeKind::constant:
        h.add(n.color0);
        break;
    case ImageNodeKind::checkerboard:
    case ImageNodeKind::stripes:
        h.add(n.color0);
        h.add(n.color1);
        h.add(n.centre.x);
        h.add(n.centre.y);
        h.add(n.width);
        break;
    case ImageNodeKind::crop:
    case ImageNodeKind::clamp:
        h.add(n.rect);
        break;
    case ImageNodeKind::transform:
        for (double v : n.transform.matrix())
            h.add(v);
        h.add(std::uint64_t(n.sampling));
        break;
    case ImageNodeKind::colorOps:
        for (const ColorOp& op : n.ops) {
            h.add(std::uint64_t(op.kind));
            for (float p : op.params)
                h.add(p);
        }
        break;
    case ImageNodeKind::blend:
        h.add(std::uint64_t(n.blend));
        h.add(std::uint64_t(n.sourceIn));
        h.add(std::uint64_t(n.foregroundHidden));
        break;
    case ImageNodeKind::blur:
        h.add(std::uint64_t(n.blurKind));
        h.add(n.radius);
        break;
    // An intermediate differs from its input's hash only by its kind.
    case ImageNodeKind::intermediate:
        break;
    }
    return h.value();
}

// Leaves the hash unset; make() computes it once every field is filled.
ImageNode withInput(ImageNodeKind kind, const std::shared_ptr<const ImageNode>& input, const Rect& extent) {
    ImageNode node;
    node.kind = kind;
    node.input = input;
    node.extent = extent;
    return node;
}

// Generators cover the whole plane, so their extent is infinite.
ImageNode generator(ImageNodeKind kind, Point centre, double width, Color color0, Color color1) {
    ImageNode node;
    node.kind = kind;
    node.extent = Rect::infinite();
    node.centre = centre;
    node.width = width;
    node.color0 = color0;
    node.color1 = color1;
    return node;
}

} // namespace

// Hashes the node before it becomes shared and immutable; every node built here passes through
// this function.
ImageRecipe ImageRecipe::make(ImageNode node) {
    node.hash = hashOf(node);
    return ImageRecipe(std::make_shared<const ImageNode>(std::move(node)));
}

ImageRecipe ImageRecipe::pixels(std::shared_ptr<const PixelBuffer> buffer) {
    ImageNode node;
    node.kind = ImageNodeKind::pixels;
    // Reads the size before the buffer is moved into the node.
    node.extent = {0, 0, double(buffer->width()), double(buffer->height())};
    node.pixels = std::move(buffer);
    return make(std::move(node));
}

ImageRecipe ImageRecipe::video(av::VideoPicturePointer picture) {
    ImageNode node;
    node.kind = ImageNodeKind::video;
    node.extent = {0, 0, double(picture->width), double(picture->height)};
    node.video = std::move(picture);
    return make(std::move(node));
}

ImageRecipe ImageRecipe::standIn(const ImageNode& like, const Rect& extent) {
    ImageNode node;
    node.kind = like.kind == ImageNodeKind::video ? ImageNodeKind::video : ImageNodeKind::pixels;
    node.extent = extent;
    if (node.kind == ImageNodeKind::video)
        node.video = blackVideoPicture(*like.video);
    else
        node.pixels = like.kind == ImageNodeKind::pixels ? blackTexels(*like.pixels) : blackTexels();
    return make(std::move(node));
}

ImageRecipe ImageRecipe::constantColor(Color color) {
    ImageNode node;
    node.kind = ImageNodeKind::constant;
    node.extent = Rect::infinite();
    node.color0 = color;
    return make(std::move(node));
}

ImageRecipe ImageRecipe::checkerboard(Point centre, double width, Color color0, Color color1) {
    return make(generator(ImageNodeKind::checkerboard, centre, width, color0, color1));
}

ImageRecipe ImageRecipe::stripes(Point centre, double width, Color color0, Color color1) {
    return make(generator(ImageNodeKind::stripes, centre, width, color0, color1));
}

ImageRecipe ImageRecipe::cropped(const Rect& rect) const {
    // A finite extent already inside `rect` needs no crop; an infinite extent is always cropped.
    if (!extent().isInfinite() && rect.contains(extent()))
        return *this;
    return keptIn(rect);
}

ImageRecipe ImageRecipe::keptIn(const Rect& rect) const {
    const ImageNode& n = node();
    // A crop of a crop becomes one crop of the inner input by the intersection of the two rects,
    // so (0,0,100,100) then (50,50,100,100) keeps (50,50,50,50).
    Rect r = n.kind == ImageNodeKind::crop ? n.rect.intersection(rect) : rect;
    ImageNode node = withInput(ImageNodeKind::crop, n.kind == ImageNodeKind::crop ? n.input : node_,
                               extent().intersection(rect));
    // Every empty rect is stored as the default Rect, so empty crops of one input hash alike.
    node.rect = r.isEmpty() ? Rect{} : r;
    return make(std::move(node));
}

ImageRecipe ImageRecipe::transformed(const Transform2D& transform, Sampling sampling) const {
    if (transform.isIdentity())
        return *this;
    // When inverted() yields nothing, nothing is kept, and the result is an empty crop.
    if (!transform.inverted())
        return cropped(Rect{});
    const ImageNode& n = node();
    // Consecutive transforms of one sampling fold into one and recurse, so a translation by (5, 0)
    // and then (−5, 0) reaches the identity and returns the untransformed input.
    if (n.kind == ImageNodeKind::transform && n.sampling == sampling)
        return ImageRecipe(n.input).transformed(n.transform.followedBy(transform), sampling);
    ImageNode node = withInput(ImageNodeKind::transform, node_, transform.mapBounds(extent()));
    node.transform = transform;
    node.sampling = sampling;
    return make(std::move(node));
}

ImageRecipe ImageRecipe::placed(const Transform2D& transform) const {
    // An identity over a node that is not a transform still gets a transform node with default
    // sampling, which transformed() would skip; every other case goes through transformed().
    if (!transform.isIdentity() || node().kind == ImageNodeKind::transform)
        return transformed(transform);
    ImageNode node = withInput(ImageNodeKind::transform, node_, extent());
    node.transform = transform;
    return make(std::move(node));
}

ImageRecipe ImageRecipe::clamped(const Rect& rect) const {
    if (rect.isEmpty())
        return cropped(Rect{});
    if (rect.isInfinite())
        return *this;
    // Edge pixels extend without bound, so the extent is infinite.
    ImageNode node = withInput(ImageNodeKind::clamp, node_, Rect::infinite());
    node.rect = rect;
    return make(std::move(node));
}

ImageRecipe ImageRecipe::applying(const ColorOp& op) const {
    const ImageNode& n = node();
    bool joins = n.kind == ImageNodeKind::colorOps;
    std::vector<ColorOp> ops = joins ? n.ops : std::vector<ColorOp>{};
    // Only the last op is checked: toLinear followed by toWorking leaves nothing, and an empty run
    // returns the input itself.
    if (!ops.empty() && op.cancels(ops.back()))
        ops.pop_back();
    else
        ops.push_back(op);
    const auto& input = joins ? n.input : node_;
    if (ops.empty())
        return ImageRecipe(input);
    ImageNode node = withInput(ImageNodeKind::colorOps, input, extent());
    node.ops = std::move(ops);
    return make(std::move(node));
}

ImageRecipe ImageRecipe::blurred(BlurKind kind, double radius) const {
    // The negated test also rejects NaN.
    if (!(radius > 0) || !std::isfinite(radius))
        return *this;
    double reach = blurReach(kind, radius);
    // A finite extent grows by the reach on each side, so a width of 100 with a Gaussian radius of
    // 2 grows to 112.
    Rect e = extent().isInfinite() ? extent() : extent().insetBy(-reach, -reach);
    ImageNode node = withInput(ImageNodeKind::blur, node_, e);
    node.blurKind = kind;
    node.radius = radius;
    return make(std::move(node));
}

ImageRecipe ImageRecipe::blended(LayerBlending mode, const ImageRecipe& background) const {
    // The result covers both pictures, so its extent is the union of their extents.
    ImageNode node = withInput(ImageNodeKind::blend, node_, extent().unionWith(background.extent()));
    node.background = background.node_;
    node.blend = mode;
    return make(std::move(node));
}

ImageRecipe ImageRecipe::hiddenOver(LayerBlending mode, const ImageRecipe& background) const {
    // Copies the finished blend node and sets the flag; make() rehashes it, so the hidden and
    // shown blends differ.
    ImageNode node = blended(mode, background).node();
    node.foregroundHidden = true;
    return make(std::move(node));
}

ImageRecipe ImageRecipe::composited(const ImageRecipe& background) const {
    return blended(LayerBlending{}, background);
}

ImageRecipe ImageRecipe::sourceIn(const ImageRecipe& background) const {
    // The foreground shows only where the background is, so the extent is the intersection.
    ImageNode node = withInput(ImageNodeKind::blend, node_, extent().intersection(background.extent()));
    node.background = background.node_;
    node.sourceIn = true;
    return make(std::move(node));
}

ImageRecipe ImageRecipe::intermediate() const {
    auto kind = node().kind;
    // A video's planes are converted where they are read: its picture is an intermediate of its own.
    if (kind == ImageNodeKind::intermediate || kind == ImageNodeKind::pixels)
        return *this;
    // Every other kind, video included, is wrapped in an intermediate node with the same extent.
    return make(withInput(ImageNodeKind::intermediate, node_, extent()));
}

} // namespace tandrel
