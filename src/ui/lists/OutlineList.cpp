/*
 * Picks the rows a list command acts on, and tests whether a set of indexes forms one gap-free
 * run.
 */
#include "ui/lists/OutlineList.h"

#include <algorithm>

namespace tandrel {

std::vector<int> clickedOrSelectedRows(int clickedRow, const std::vector<int>& selectedRows,
                                       CommandOrigin origin, const std::vector<int>& backgroundRows) {
    std::vector<int> selection = selectedRows;
    std::sort(selection.begin(), selection.end());
    if (clickedRow != -1) {
        // Sorting the copy allows the binary search, and the selection returned comes back sorted.
        if (std::binary_search(selection.begin(), selection.end(), clickedRow))
            return selection;
        return {clickedRow};
    }
    return origin == CommandOrigin::contextClickOutsideRows ? backgroundRows : selection;
}

std::optional<std::pair<int, int>> contiguousIndexRange(std::vector<int> indexes) {
    if (indexes.empty())
        return std::nullopt;
    std::sort(indexes.begin(), indexes.end());
    // {4, 2, 3} sorts to 2, 3, 4 and gives (2, 5); {2, 2, 3} gives none because the repeat breaks
    // the step of one.
    for (std::size_t index = 1; index < indexes.size(); ++index)
        if (indexes[index] != indexes[index - 1] + 1)
            return std::nullopt;
    return std::pair{indexes.front(), indexes.back() + 1};
}

} // namespace tandrel
