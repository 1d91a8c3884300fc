#pragma once
// The grid a sliced screen shows one cell of: rows, columns and the gaps between cells as
// fractions of the screen.
#include "model/records/EditorScale.h"
#include "model/records/MendedRecord.h"

#include <array>
#include <vector>

namespace tandrel {

struct SliceGrid {
    double rows = 1;
    double cols = 1;
    double hGap = 0;
    double vGap = 0;

    static SliceGrid defaultValue() { return {}; }

    friend bool operator==(const SliceGrid&, const SliceGrid&) = default;

    template <class Self, class V> static void describe(Self& self, V& v) {
        v("rows", self.rows);
        v("cols", self.cols);
        v("hGap", self.hGap);
        v("vGap", self.vGap);
    }

    // A grid read from outside has finite gaps and at least one row and one column.
    void mend();

    // The inspector's four numbers: cols, rows, then the gaps in pixels (or fractions).
    std::array<double, 4> editorValues(CanvasExtent scale) const;
    // From up to four inspector numbers: cols, rows, horizontal gap, vertical gap.
    static SliceGrid fromEditorValues(const std::vector<double>& values, CanvasExtent scale);
};

// Coded once, in SliceGrid.cpp.
extern template struct Coding<SliceGrid>;

} // namespace tandrel
