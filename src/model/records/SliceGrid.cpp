#include "model/records/SliceGrid.h"
#include "model/foundation/coding/Coding.h"

namespace tandrel {

namespace {

// A grid needs at least one row and one column; NaN counts as one too.
double atLeastOne(double count) {
    return count >= 1 ? count : 1;
}

} // namespace

void SliceGrid::mend() {
    mendNonFiniteNumbers(*this);
    rows = atLeastOne(rows);
    cols = atLeastOne(cols);
}

std::array<double, 4> SliceGrid::editorValues(CanvasExtent scale) const {
    return {cols, rows, hGap * scale.width, vGap * scale.height};
}

SliceGrid SliceGrid::fromEditorValues(const std::vector<double>& values, CanvasExtent scale) {
    if (values.empty())
        return {};
    SliceGrid grid;
    grid.cols = atLeastOne(values[0]);
    grid.rows = values.size() > 1 ? atLeastOne(values[1]) : 1;
    grid.hGap = values.size() > 2 ? values[2] / scale.width : 0;
    grid.vGap = values.size() > 3 ? values[3] / scale.height : 0;
    return grid;
}

template struct Coding<SliceGrid>;

} // namespace tandrel
