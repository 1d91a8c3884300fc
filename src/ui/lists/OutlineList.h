#pragma once
// What the document's lists share so that menu, context-menu and keyboard commands agree on the
// rows they act on, and the drop checks they share.
#include <optional>
#include <utility>
#include <vector>

namespace tandrel {

// How a command reached the list when no row was clicked.
enum class CommandOrigin {
    menuOrKeyboard,
    contextClickOutsideRows, // a right click, or a left click with Control, on no row
};

// The rows a command acts on: the clicked row alone when it lies outside the selection, the
// selection when it lies inside or when the command came from the menu or the keyboard, and the
// background rows (`backgroundRows`) for a context click outside every row. `clickedRow` -1: none.
std::vector<int> clickedOrSelectedRows(int clickedRow, const std::vector<int>& selectedRows,
                                       CommandOrigin origin, const std::vector<int>& backgroundRows = {});

// The indexes sorted; (first, last + 1) when they form one run without gaps or repeats, else none.
std::optional<std::pair<int, int>> contiguousIndexRange(std::vector<int> indexes);

} // namespace tandrel
