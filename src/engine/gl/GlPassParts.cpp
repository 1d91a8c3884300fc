#include "engine/gl/GlPassParts.h"

#include <algorithm>
#include <map>

namespace tandrel {

namespace {

// A layer covering at most this part of the region is left out where it does not reach.
constexpr double smallLayerShare = 0.25;
// Beyond these, drawing the parts (and compiling their shaders) costs more than it saves.
constexpr std::size_t maxCells = 256;
constexpr std::size_t maxParts = 24;

std::vector<double> edges(double low, double high, const std::vector<Rect>& boxes, bool alongX) {
    std::vector<double> e{low, high};
    for (const Rect& b : boxes) {
        e.push_back(std::clamp(alongX ? b.minX() : b.minY(), low, high));
        e.push_back(std::clamp(alongX ? b.maxX() : b.maxY(), low, high));
    }
    std::sort(e.begin(), e.end());
    e.erase(std::unique(e.begin(), e.end()), e.end());
    return e;
}

} // namespace

std::vector<GlPassPart> passParts(const std::vector<GlPassSource::Layer>& layers, const Rect& region) {
    std::vector<const ImageNode*> small;
    std::vector<Rect> boxes;
    for (const GlPassSource::Layer& layer : layers) {
        Rect box = layer.box.intersection(region).integralOut();
        if (box.width * box.height <= smallLayerShare * region.width * region.height) {
            small.push_back(layer.blend);
            boxes.push_back(box);
        }
    }
    if (small.empty())
        return {};
    const std::vector<double> xs = edges(region.minX(), region.maxX(), boxes, true);
    const std::vector<double> ys = edges(region.minY(), region.maxY(), boxes, false);
    if ((xs.size() - 1) * (ys.size() - 1) > maxCells)
        return {};
    // Cells by the small layers they leave out (the same layer left out of several parts).
    std::map<std::vector<bool>, GlPassPart> parts;
    for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
        for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
            const Rect cell = Rect::fromEdges(xs[i], ys[j], xs[i + 1], ys[j + 1]);
            std::vector<bool> left(small.size());
            for (std::size_t k = 0; k < small.size(); ++k)
                left[k] = cell.intersection(boxes[k]).isEmpty();
            GlPassPart& part = parts[left];
            if (part.cells.empty()) {
                for (std::size_t k = 0; k < small.size(); ++k)
                    if (left[k])
                        part.omitted.push_back(small[k]);
                part.bounds = cell;
            }
            // Neighbours in a row join one cell.
            if (!part.cells.empty() && part.cells.back().maxX() == cell.minX() &&
                part.cells.back().minY() == cell.minY())
                part.cells.back() = part.cells.back().unionWith(cell);
            else
                part.cells.push_back(cell);
            part.bounds = part.bounds.unionWith(cell);
        }
    }
    if (parts.size() > maxParts || (parts.size() == 1 && parts.begin()->second.omitted.empty()))
        return {};
    std::vector<GlPassPart> result;
    for (auto& [left, part] : parts)
        result.push_back(std::move(part));
    return result;
}

} // namespace tandrel
