/*
 * Works out the rectangle a player lays its composition out in. Margins count only in the
 * margin-box layout, and they are fractions of the canvas. The result is snapped outward to whole
 * pixels. For one tile of a screen grid, the rectangle is stretched to the whole grid and shifted
 * so that this tile's share covers the canvas.
 */
#include "engine/playback/ContentCanvas.h"

#include "engine/LayerGeometry.h"

#include <algorithm>
#include <cmath>

namespace tandrel {

namespace {

// Grids larger than this many tiles a side are taken as this many (a peer's value, not a wall).
constexpr double maximumGridSide = 1024;

} // namespace

Rect playerContentRect(const Rect& canvas, const PlayerInfo& player) {
    const PlayerMargin margins = player.layout == CanvasLayout::marginBox ? player.margins : PlayerMargin{};
    // The left and bottom margins move the origin, so y grows upward; this is why grid row 0, the
    // top row, is shifted down the most.
    Rect r{canvas.x + margins.left * canvas.width, canvas.y + margins.bottom * canvas.height,
           (1 - (margins.left + margins.right)) * canvas.width,
           (1 - (margins.bottom + margins.top)) * canvas.height};
    r = Rect{std::floor(r.x), std::floor(r.y), std::ceil(std::abs(r.width)), std::ceil(std::abs(r.height))};
    if (isQuarterTurn(static_cast<ImageOrientation>(player.orientation)))
        std::swap(r.width, r.height);
    if (player.slice != ScreenSlicing::grid || !player.sliceGridPos)
        return r;
    const SliceGrid& grid = player.sliceGrid;
    if (!std::isfinite(grid.rows) || !std::isfinite(grid.cols))
        return r;
    const double rows = std::clamp(grid.rows, 1.0, maximumGridSide);
    const double cols = std::clamp(grid.cols, 1.0, maximumGridSide);
    const auto rowCount = std::int64_t(std::ceil(rows));
    const auto colCount = std::int64_t(std::ceil(cols));
    const std::int64_t position = *player.sliceGridPos;
    // Tiles count row by row from the top left. For example, take a 2×2 grid, position 3, a
    // 1920×1080 tile and hGap 0.1: this gives row 1 and column 1, so x moves left by 2112 and y
    // stays put, while the width becomes 4032.
    const std::int64_t row = position / colCount;
    const std::int64_t column = position - row * colCount;
    const double gh = grid.hGap * r.width;
    const double gv = grid.vGap * r.height;
    Rect content = r;
    content.x -= (gh + r.width) * double(column);
    content.y -= (gv + r.height) * double(rowCount - 1 - (row % rowCount));
    content.width = (cols - 1) * gh + cols * r.width;
    content.height = (rows - 1) * gv + rows * r.height;
    return content;
}

} // namespace tandrel
