#include "engine/LayerProcessing.h"

#include "engine/ColorAdjustments.h"
#include "engine/LayerGeometry.h"

#include <algorithm>
#include <cmath>

namespace tandrel {

ImageRecipe applyKey(const ImageRecipe& image, LayerTransparency key) {
    if (key == LayerTransparency::normal)
        return image;
    KeyColor color = key == LayerTransparency::chromaKeyGreen ? KeyColor::green : KeyColor::blue;
    // The cube maps every colour, transparent black included: keep the result to the input's extent.
    return image.applying(ColorOp::chromaKey(color)).cropped(image.extent());
}

Rect targetRect(const FrameProcessorSettings& settings, const Rect& parent) {
    switch (settings.layout.kind) {
    case FrameProcessorLayout::Kind::rectBox:
        return layerBoxRect(settings.layout.box, parent);
    case FrameProcessorLayout::Kind::marginBox:
        return marginRect(settings.layout.margin, parent);
    default:
        return parent;
    }
}

ImageRecipe orientedImage(const ImageRecipe& image, ImageOrientation orientation) {
    return image.transformed(orientationTransform(orientation, image.extent()));
}

ImageRecipe applyGeometry(const ImageRecipe& image, const FrameProcessorSettings& settings,
                          const Rect& parent) {
    const FrameProcessorLayout& layout = settings.layout;
    switch (layout.kind) {
    case FrameProcessorLayout::Kind::perspective: {
        ImageRecipe upright = orientedImage(image, settings.orientation);
        // An unbounded picture (a constant colour) stands for a picture of the parent's size.
        if (upright.extent().isInfinite())
            upright = upright.cropped(parent);
        auto corner = [&](const LayerPlane::Point& p) {
            return Point{parent.x + p.x * parent.width, parent.y + (1 - p.y) * parent.height};
        };
        const LayerPlane& plane = layout.plane;
        auto map = Transform2D::quadMap(upright.extent(), corner(plane.topLeft), corner(plane.topRight),
                                        corner(plane.bottomRight), corner(plane.bottomLeft));
        // A plane folded onto a line or a point shows nothing.
        return map ? upright.placed(*map) : upright.cropped(Rect{});
    }
    case FrameProcessorLayout::Kind::marginBox:
    case FrameProcessorLayout::Kind::fillScreen:
        return image.transformed(canvasOrientationTransform(settings.orientation, parent));
    case FrameProcessorLayout::Kind::rectBox:
    case FrameProcessorLayout::Kind::fillSpace: {
        ImageRecipe upright = orientedImage(image, settings.orientation);
        Rect target = targetRect(settings, parent);
        Rect e = upright.extent();
        // An unbounded picture (a constant colour) simply fills its target.
        if (!e.isInfinite() && !e.isEmpty()) {
            Rect placed = placedRect(e.width, e.height, target, settings.fillMode);
            upright = upright.placed(
                Transform2D::translation(-e.x, -e.y)
                    .followedBy(Transform2D::scale(placed.width / e.width, placed.height / e.height))
                    .followedBy(Transform2D::translation(placed.x, placed.y)));
        }
        return upright.keptIn(target);
    }
    }
    return image;
}

namespace {

std::optional<ImageRecipe> standInOf(const std::shared_ptr<const ImageNode>& node, const Rect& stillExtent) {
    switch (node->kind) {
    case ImageNodeKind::pixels:
        return ImageRecipe::standIn(*node, stillExtent);
    case ImageNodeKind::video:
        return ImageRecipe::standIn(*node, node->extent);
    case ImageNodeKind::transform:
        if (auto input = standInOf(node->input, node->input->extent))
            return input->transformed(node->transform, node->sampling);
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<ImageRecipe> pictureForm(const ImageRecipe& picture) {
    return standInOf(picture.nodePointer(), picture.extent());
}

std::optional<ImageRecipe> blackStandIn(const ImageRecipe& picture, const FrameProcessorSettings& settings,
                                        const Rect& parent) {
    // A still is stretched over the whole target, whatever the fill mode: the upright picture has
    // the target's proportions. A keyed picture is read between its pixel centres unless it is
    // placed at its own size (moved by whole pixels): the stand-in is placed at its own size where
    // the picture is, else at half of it.
    Rect target = settings.layout.kind == FrameProcessorLayout::Kind::rectBox ||
                          settings.layout.kind == FrameProcessorLayout::Kind::fillSpace
                      ? targetRect(settings, parent)
                      : parent;
    if (target.isEmpty() || target.isInfinite())
        target = {0, 0, 1, 1};
    // Held while its node is read: the placed recipe may own the only reference to it.
    const ImageRecipe geometry = applyGeometry(picture, settings, parent);
    const ImageNode* placed = &geometry.node();
    if (placed->kind == ImageNodeKind::crop)
        placed = placed->input.get();
    const double scale =
        placed->kind == ImageNodeKind::transform && placed->transform.isIntegerTranslation() ? 1 : 2;
    const bool quarter = isQuarterTurn(settings.orientation);
    return standInOf(picture.nodePointer(), {0, 0, scale * (quarter ? target.height : target.width),
                                             scale * (quarter ? target.width : target.height)});
}

namespace {

// The gaussian smoothing, in pixels of the picture it smooths, before a reduction by less than a
// half: sampling between its pixels at a spacing a little over one reads them unevenly.
constexpr double residualPrefilter = 2;

// `image` reduced by `scale` without losing or gaining detail as it moves: halvings average each
// 2 × 2 pixels (a box filter as they reduce), and the rest of the way samples a smoothed picture.
ImageRecipe reduced(ImageRecipe image, double scale) {
    double reached = 1;
    while (scale <= reached / 2) {
        image = image.transformed(Transform2D::scale(0.5, 0.5)).intermediate();
        reached /= 2;
    }
    if (scale == reached)
        return image;
    return image.blurred(BlurKind::gaussian, residualPrefilter)
        .transformed(Transform2D::scale(scale / reached, scale / reached));
}

} // namespace

std::optional<BlurPlan> blurPlan(const FrameProcessorSettings& settings, const Rect& parent) {
    if (settings.blurType == BlurType::no || !settings.blurRadius || !(*settings.blurRadius > 0))
        return std::nullopt;
    Rect r0 = parent.roundedLayout();
    double area = r0.width * r0.height;
    double s1 = area > 0 ? std::min(std::sqrt(blurReferenceArea / area), 1.0) : 1.0;
    BlurPlan plan;
    plan.target = targetRect(settings, parent);
    double radius = std::max(plan.target.width, plan.target.height) * std::min(*settings.blurRadius, 0.5);
    plan.scale = blurMaxRadius / radius < s1 ? blurMaxRadius / radius : s1;
    plan.radius = radius * plan.scale;
    return plan;
}

ImageRecipe applyBlur(const ImageRecipe& image, const FrameProcessorSettings& settings, const Rect& parent) {
    auto plan = blurPlan(settings, parent);
    if (!plan)
        return image;
    bool stretch = settings.blurBorder == BlurBorder::stretch;
    ImageRecipe result = image.applying(ColorOp::toLinear());
    if (stretch)
        result = result.clamped(plan->target);
    if (plan->scale != 1)
        result = reduced(result, plan->scale);
    result = result.blurred(settings.blurType == BlurType::lens ? BlurKind::disc : BlurKind::gaussian,
                            plan->radius);
    if (stretch)
        result = result.cropped(plan->target.scaledBy(plan->scale));
    if (plan->scale != 1)
        result = result.transformed(Transform2D::scale(1 / plan->scale, 1 / plan->scale));
    return result.applying(ColorOp::toWorking());
}

namespace {
// A filter of the linear-light colour space: converted there and back around it (consecutive
// conversions cancel when the ops join one pass).
ImageRecipe inLinearLight(const ImageRecipe& image, const ColorOp& op) {
    return image.applying(ColorOp::toLinear()).applying(op).applying(ColorOp::toWorking());
}
} // namespace

ImageRecipe applyColor(const ImageRecipe& image, const FrameProcessorSettings& s) {
    ImageRecipe result = image;
    if (s.opacity && *s.opacity != 1)
        result = result.applying(ColorOp::opacity(float(*s.opacity)));
    if (s.temperatureShift != 0 || s.tintShift != 0)
        result = inLinearLight(result, ColorOp::matrix(temperatureAndTintMatrix(
                                           6500 + s.temperatureShift * 3000, s.tintShift * 100)));
    if (s.vibrance && *s.vibrance != 0)
        result = inLinearLight(result, ColorOp::vibrance(float(*s.vibrance)));
    if (s.saturation != 1 || s.brightness != 0 || s.contrast != 1)
        result = inLinearLight(
            result, ColorOp::colorControls(float(s.saturation), float(s.brightness), float(s.contrast)));
    FinalColorVectors v = finalColorParameters(s.gamma);
    return result.applying(ColorOp::finalColor(v.curvePow, v.curveMul, v.curveAdd));
}

} // namespace tandrel
