#include "ui/window/PaneWidths.h"

#include <algorithm>
#include <numeric>

namespace tandrel {

std::vector<int> fittedPaneWidths(std::vector<int> widths, const std::vector<PaneLimits>& limits, int total,
                                  const std::vector<std::size_t>& givingOrder) {
    for (std::size_t pane = 0; pane < widths.size() && pane < limits.size(); ++pane)
        widths[pane] = std::clamp(widths[pane], limits[pane].minimum,
                                  std::max(limits[pane].minimum, limits[pane].maximum));
    int excess = std::accumulate(widths.begin(), widths.end(), 0) - total;
    // Room to spare goes first to the panes that give way last (lists show their names whole),
    // the last of them taking the rest.
    std::vector<std::size_t> order = givingOrder;
    if (excess < 0)
        std::reverse(order.begin(), order.end());
    for (std::size_t pane : order) {
        if (excess == 0)
            break;
        if (pane >= widths.size() || pane >= limits.size())
            continue;
        const int before = widths[pane];
        if (excess > 0)
            widths[pane] = std::max(limits[pane].minimum, before - excess);
        else
            widths[pane] = std::min(std::max(limits[pane].minimum, limits[pane].maximum), before - excess);
        excess -= before - widths[pane];
    }
    return widths;
}

} // namespace tandrel
