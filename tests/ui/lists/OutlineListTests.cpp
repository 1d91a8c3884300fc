// The rows a list command acts on, and the check that dragged rows form one run.
#include "ui/lists/OutlineList.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

// contiguousIndexRange sorts the indices and returns the half-open range they fill when they form
// one gapless run: {4, 2, 3} becomes 2, 3, 4 and gives {2, 5}, and the lone {3} gives {3, 4}.
TEST(OutlineListTest, ContiguousIndexRange) {
    using Range = std::optional<std::pair<int, int>>;
    EXPECT_EQ(contiguousIndexRange({4, 2, 3}), (Range{{2, 5}}));
    EXPECT_EQ(contiguousIndexRange({3}), (Range{{3, 4}}));
    EXPECT_EQ(contiguousIndexRange({2, 4}), Range());
    EXPECT_EQ(contiguousIndexRange({}), Range());
    // Three entries covering only two indices cannot fill {2, 4}, so the repeat is refused like a
    // gap.
    EXPECT_EQ(contiguousIndexRange({2, 3, 3}), Range()) << "a repeat counts as a gap";
}

TEST(OutlineListTest, ACommandActsOnTheClickedRowOrTheSelection) {
    using Rows = std::vector<int>;
    const Rows selection{5, 2, 3};
    EXPECT_EQ(clickedOrSelectedRows(3, selection, CommandOrigin::menuOrKeyboard), (Rows{2, 3, 5}))
        << "a click inside the selection takes all of it";
    EXPECT_EQ(clickedOrSelectedRows(7, selection, CommandOrigin::menuOrKeyboard), Rows{7})
        << "a click outside it takes only that row";
    // Without a clicked row (-1), a menu or keyboard command takes the whole selection, sorted
    // ascending.
    EXPECT_EQ(clickedOrSelectedRows(-1, selection, CommandOrigin::menuOrKeyboard), (Rows{2, 3, 5}));
    EXPECT_EQ(clickedOrSelectedRows(-1, selection, CommandOrigin::contextClickOutsideRows), Rows{})
        << "a context click on the background addresses nothing in a document list";
    // Given a fourth argument, a background context click returns it unchanged, here the unsorted
    // {5, 2, 3}.
    EXPECT_EQ(clickedOrSelectedRows(-1, selection, CommandOrigin::contextClickOutsideRows, selection),
              selection);
}

} // namespace
} // namespace tandrel
