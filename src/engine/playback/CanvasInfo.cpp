/*
 * Checks a canvas description value by value and gathers the names of replaced values, so that one
 * warning names every replacement.
 */
#include "engine/playback/CanvasInfo.h"

#include "model/foundation/Topic.h"

#include <cmath>
#include <string>

namespace tandrel {

namespace {

bool finite(double value) {
    return std::isfinite(value);
}

} // namespace

CanvasInfo checkedCanvasInfo(CanvasInfo info) {
    std::string replaced;
    const Rect& r = info.rect;
    if (!finite(r.x) || !finite(r.y) || !finite(r.width) || !finite(r.height) || r.width < 0 ||
        r.height < 0) {
        // A finite origin coordinate is kept, and the size drops to zero, which Rect treats as
        // empty.
        info.rect = Rect{finite(r.x) ? r.x : 0, finite(r.y) ? r.y : 0, 0, 0};
        replaced += " rectangle";
    }
    if (!finite(info.measuredRefreshRate) || !(info.measuredRefreshRate > 0)) {
        info.measuredRefreshRate = 60;
        replaced += " refresh rate";
    }
    SliceGrid& grid = info.playerInfo.sliceGrid;
    // Only non-finite grid values trigger the reset, and then the whole grid goes back to its
    // defaults.
    if (!finite(grid.rows) || !finite(grid.cols) || !finite(grid.hGap) || !finite(grid.vGap)) {
        grid = SliceGrid{};
        replaced += " slice grid";
    }
    // The log is written only when something was replaced; each name carries its own leading space
    // to follow the colon.
    if (!replaced.empty())
        logTopic(Topic::playback, "Canvas values out of range replaced:" + replaced);
    return info;
}

} // namespace tandrel
