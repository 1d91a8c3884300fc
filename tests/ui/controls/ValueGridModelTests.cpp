// The numbers of a value grid take lists by one rule: element i for cell i, the last element for
// cells beyond the list, 0 for an empty list.

#include "ui/controls/ValueGridModel.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

TEST(ValueGridModelTest, ListsFillTheCellsByTheListRule) {
    struct Case {
        const char* list;
        std::vector<double> given;
        std::vector<double> cells;
    };
    const Case cases[] = {
        {"shorter", {1.0, 2.0}, {1.0, 2.0, 2.0, 2.0}},
        {"empty", {}, {0, 0, 0, 0}},
        {"longer", {1, 2, 3, 4, 5}, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        ValueGridModel grid(4);
        grid.setValues({9});
        grid.setValues(c.given);
        EXPECT_EQ(grid.values(), c.cells) << c.list;
    }

    ValueGridModel grid(3);
    grid.setMinimumValues({-5});
    grid.setMaximumValues({5, 10});
    for (std::size_t cell = 0; cell < grid.size(); ++cell)
        EXPECT_EQ(grid.editor(cell).minimumValue(), -5);
    EXPECT_EQ(grid.editor(0).maximumValue(), 5);
    EXPECT_EQ(grid.editor(2).maximumValue(), 10);
    EXPECT_EQ(grid.values(), (std::vector<double>{0, 0, 0})); // ranges leave the values alone
}

} // namespace
} // namespace tandrel
