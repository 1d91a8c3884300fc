#include "ui/window/CueSegmentsLayout.h"

#include <numeric>

namespace tandrel {

CueSegmentsLayout CueSegmentsLayout::fit(const std::vector<double>& widths, double available, int selected) {
    CueSegmentsLayout layout;
    layout.shownCues = widths.size();
    double total = std::accumulate(widths.begin(), widths.end(), 0.0);
    if (total > available) {
        // One cue fewer at a time; the first always stays, clipped when even it does not fit.
        while (layout.shownCues > 1 && total + overflowWidth > available)
            total -= widths[--layout.shownCues];
        layout.hasOverflow = layout.shownCues < widths.size();
    }
    if (selected >= 0 && std::size_t(selected) < widths.size())
        layout.selectedSegment = layout.hasOverflow && std::size_t(selected) >= layout.shownCues
                                     ? int(layout.shownCues)
                                     : selected;
    return layout;
}

} // namespace tandrel
