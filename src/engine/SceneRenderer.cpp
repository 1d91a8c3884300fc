/*
 * Keeps the last frame and editing aids, and renders only when a draw is marked. setFrame and
 * setEditingInfo mark a draw through markForDraw, which also asks the view for one. draw then
 * builds the scene, composites it over the backdrop, renders, presents and clears the mark.
 * cleared_ records a draw without a picture, so that a blank view is drawn once and then left
 * alone.
 */
#include "engine/SceneRenderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace tandrel {

namespace {

constexpr Color primary{1, 1, 0, 1};
constexpr Color primaryHalf{1, 1, 0, 0.5};
constexpr Color secondary{1, 0.7, 0.1, 1};
constexpr Color secondaryHalf{1, 0.7, 0.1, 0.5};

ImageRecipe nothing() {
    return ImageRecipe::constantColor(Color::clear()).cropped(Rect{});
}

ImageRecipe filled(const Rect& r, Color color) {
    return ImageRecipe::constantColor(color).cropped(r);
}

// Stripes 3 units wide, clear then black, starting at x = 0 or x = 1.
ImageRecipe stripes(double start) {
    return ImageRecipe::stripes({start, 0}, 3, Color::clear(), Color::black());
}
// Four opaque units in every six, and two.
const ImageRecipe& widePattern() {
    // Composited, black shows where either stripe set is black; sourceIn below keeps only the
    // black both share. Each pattern is built once and reused.
    static const ImageRecipe pattern = stripes(0).composited(stripes(1));
    return pattern;
}
const ImageRecipe& narrowPattern() {
    static const ImageRecipe pattern = stripes(0).sourceIn(stripes(1));
    return pattern;
}

bool contains(const std::vector<std::shared_ptr<LayoutEditing>>& items, const LayoutEditing* item) {
    return std::any_of(items.begin(), items.end(), [&](const auto& i) { return i.get() == item; });
}

// Nearest integer, halves away from zero.
double nearest(double v) {
    return std::round(v);
}

// The silhouette takes `color` wherever `image` has coverage. It is blurred, shifted by (dx, dy)
// and placed under the image.
ImageRecipe dropShadow(const ImageRecipe& image, Color color, double radius, double dx, double dy) {
    ImageRecipe silhouette = ImageRecipe::constantColor(color).sourceIn(image);
    return image.composited(
        silhouette.blurred(BlurKind::gaussian, radius).transformed(Transform2D::translation(dx, dy)));
}

} // namespace

SceneRenderer::SceneRenderer(SceneRenderTarget& view, ImageExecutor& executor, Backdrop backdrop)
    : view_(view), executor_(executor), backdrop_(backdrop) {
    // Seconds since the system clock's epoch, as a double, so the dash phase can be taken from its
    // fraction.
    clock = [] {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
}

void SceneRenderer::markForDraw() {
    needsRedraw_ = true;
    view_.setNeedsDisplay();
}

void SceneRenderer::setFrame(std::optional<Frame> frame) {
    bool hasImage = frame && frame->image;
    // The same picture again (owners hand over the current frame at every refresh): nothing to draw.
    bool samePicture = hasImage && frame_ && frame_->image && *frame_->image == *frame->image;
    // Follows every frame handed over; no frame means no extended range.
    view_.setWantsExtendedDynamicRange(frame && frame->wantsExtendedDynamicRange);
    frame_ = std::move(frame);
    if (hasImage) {
        // A repeated picture still needs a draw while dashes march, since their phase moves with
        // the clock.
        if (!samePicture || dashesMarch())
            markForDraw();
    } else if (!cleared_) {
        // A blank view is drawn once, then left alone.
        markForDraw();
    }
}

// True for the same boxes that sceneImage shifts by the phase: shown layer frames, a layer in
// rectangle mode that is listed among the layers and not selected.
bool SceneRenderer::dashesMarch() const {
    const EditingInfo& info = editingInfo_;
    const auto& item = info.highlightedLayer;
    return info.showLayerFrames && item && item->isLayer() &&
           item->editingMode() == LayoutEditing::EditingMode::rectangle &&
           contains(info.layers, item.get()) && !contains(info.selectedLayers, item.get());
}

void SceneRenderer::setEditingInfo(EditingInfo info) {
    editingInfo_ = std::move(info);
    markForDraw();
}

void SceneRenderer::draw() {
    if (!needsRedraw_)
        return;
    auto drawable = view_.currentDrawable();
    // needsRedraw_ stays set, so the next draw tries again.
    if (!drawable)
        return;
    double w = drawable->width, h = drawable->height, s = view_.backingScaleFactor();
    std::optional<ImageRecipe> scene = sceneImage(w, h, s);
    cleared_ = !scene;
    ImageRecipe backdrop = backdropImage(w, h, s);
    ImageRecipe picture = scene ? scene->composited(backdrop) : backdrop;
    executor_.render(picture, {0, 0, w, h}, *drawable);
    view_.present();
    // Cleared only after presenting, so a draw that returns early above stays due.
    needsRedraw_ = false;
}

ImageRecipe SceneRenderer::backdropImage(double w, double h, double s) const {
    if (backdrop_ == Backdrop::black)
        return ImageRecipe::constantColor(Color::black());
    bool dark = view_.isDarkAppearance();
    double c0 = dark ? 0.1 : 0.8, c1 = dark ? 0.15 : 0.85;
    // The squares are anchored at the drawable's centre, rounded to a pixel, and are 20 points
    // wide. For example, w = 1001 gives 500.5, which rounds to 501.
    return ImageRecipe::checkerboard({nearest(w * 0.5), nearest(h * 0.5)}, s * 20, {c0, c0, c0, 1},
                                     {c1, c1, c1, 1});
}

std::optional<ImageRecipe> SceneRenderer::sceneImage(double w, double h, double s) const {
    if (!frame_ || !frame_->image)
        return std::nullopt;
    const EditingInfo& info = editingInfo_;
    bool layerSelected = std::any_of(info.selectedLayers.begin(), info.selectedLayers.end(),
                                     [](const auto& item) { return item && item->isLayer(); });
    // With no frames shown and no layer selected, the picture is returned without an overlay.
    if (!info.showLayerFrames && !layerSelected)
        return frame_->image;

    ImageRecipe overlay = nothing();
    // One pattern period (6 units) per half second. For example, clock 10.3 gives fmod(20.6, 1) =
    // 0.6, and a phase of 3.6.
    double phase = std::fmod(2 * clock(), 1.0) * 6;
    // Bars are s wide and centred on the edges. At an odd scale, moving the edges in by half a
    // pixel makes them cover whole pixels: at s = 1, an edge at x becomes x + 0.5, and its bar
    // spans x to x + 1.
    double o = int(s) % 2 == 1 ? 0.5 : 0;
    for (const auto& item : info.layers) {
        if (!item || item->editingMode() != LayoutEditing::EditingMode::rectangle)
            continue;
        bool selected = contains(info.selectedLayers, item.get());
        bool highlighted = item == info.highlightedLayer;
        bool layer = item->isLayer();
        if (!selected && !info.showLayerFrames)
            continue;
        // Canvas boxes are drawn whenever frames are shown; an unselected layer only while
        // highlighted.
        if (!selected && !highlighted && layer)
            continue;
        Rect r = item->layoutRect().insetBy(o, o);
        Color full = item->isPrimary() ? primary : secondary;
        Color half = item->isPrimary() ? primaryHalf : secondaryHalf;

        ImageRecipe box = nothing();
        // Canvas boxes get half-alpha guide lines at each edge, reaching across the whole
        // drawable.
        if (!layer) {
            for (double y : {r.minY(), r.maxY()})
                box = filled({0, y - s / 2, Rect::huge, s}, half).composited(box);
            for (double x : {r.minX(), r.maxX()})
                box = filled({x - s / 2, 0, s, Rect::huge}, half).composited(box);
        }
        // A solid outline of four bars, each s wide, centred on the edges.
        if (selected || (highlighted && layer)) {
            const Rect bars[] = {{r.minX() - s / 2, r.minY() - s / 2, r.width + s, s},
                                 {r.minX() - s / 2, r.minY() - s / 2, s, r.height + s},
                                 {r.minX() - s / 2, r.maxY() - s / 2, r.width + s, s},
                                 {r.maxX() - s / 2, r.minY() - s / 2, s, r.height + s}};
            for (const Rect& bar : bars)
                box = filled(bar, full).composited(box);
        }
        if (!selected) {
            // Translated, then turned, then scaled (the order transforms are concatenated in).
            double shift = layer ? phase : 0;
            Transform2D dash = Transform2D::translation(shift, shift)
                                   .followedBy(Transform2D::rotation(-std::numbers::pi / 4))
                                   .followedBy(Transform2D::scale(s, s));
            // Unselected boxes are masked by stripes turned 45° into dashes: wide marching ones
            // for layers, narrow fixed ones for canvases.
            box = box.sourceIn((layer ? widePattern() : narrowPattern()).transformed(dash));
        }
        overlay = box.composited(overlay);
        if (selected) {
            std::vector<Point> handles;
            // Layers get handles at their corners; canvases at their edge midpoints, rounded to
            // the same half-pixel grid as the edges.
            if (layer)
                handles = {
                    {r.minX(), r.maxY()}, {r.maxX(), r.minY()}, {r.minX(), r.minY()}, {r.maxX(), r.maxY()}};
            else
                handles = {{o + nearest(r.midX() - o), r.minY()},
                           {o + nearest(r.midX() - o), r.maxY()},
                           {r.minX(), o + nearest(r.midY() - o)},
                           {r.maxX(), o + nearest(r.midY() - o)}};
            for (Point c : handles)
                overlay = filled({c.x - 4.5 * s, c.y - 4.5 * s, 9 * s, 9 * s}, full).composited(overlay);
        }
    }
    // Cropped to the drawable, so the long guide lines end there before the half-black shadow is
    // blurred and shifted by s.
    overlay = dropShadow(overlay.cropped({0, 0, w, h}), {0, 0, 0, 0.5}, 1.5 * s, 0, -s);
    return overlay.composited(*frame_->image);
}

} // namespace tandrel
