#pragma once
// How the document window's side-by-side panes share its width: each within its least and greatest
// width, the panes giving way in a fixed order when the room is short (the preview first), and
// taking spare room in the opposite order (the lists up to their greatest widths, then the preview). Widths
// kept from an earlier run on a larger screen are fitted this way too. Plain arithmetic, no widgets.
#include <cstddef>
#include <vector>

namespace tandrel {

struct PaneLimits {
    int minimum = 0;
    int maximum = 0;
};

// `widths` fitted into `total` (handles excluded): each held within its limits, then the shortfall
// taken by the panes in `givingOrder`, each down to its minimum in turn, or the surplus given in the
// reverse order, each up to its maximum. When even
// the minimums do not fit, the panes keep their minimums.
std::vector<int> fittedPaneWidths(std::vector<int> widths, const std::vector<PaneLimits>& limits, int total,
                                  const std::vector<std::size_t>& givingOrder);

} // namespace tandrel
