// Drop planning over a two-level list: the list's placement rule retargets the drop, the copy
// modifiers copy, a move that changes nothing is refused, and rows from elsewhere are always added.
#include "ui/lists/DropPlanner.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

constexpr int topRows = 0;   // rows that land at the top level
constexpr int childRows = 1; // rows that land under a top-level row

// Three top-level rows with two children each; top-level rows land at the top level (on a row:
// before it), children under the proposed top-level row (on it: at its start).
DropPlanner makePlanner() {
    return DropPlanner([](const DropPayload& payload, const DropPlace& proposed) -> std::optional<DropPlace> {
        if (payload.kind == topRows) {
            if (proposed.parent.empty())
                return DropPlace{{}, proposed.row == -1 ? 3 : proposed.row};
            return DropPlace{{}, proposed.parent.front() + (proposed.row == -1 ? 0 : 1)};
        }
        if (proposed.parent.empty())
            return std::nullopt;
        return DropPlace{{proposed.parent.front()}, std::max(proposed.row, 0)};
    });
}

DropPayload topPayload(std::vector<RowPath> rowsHere) {
    return {topRows, int(rowsHere.size()), std::move(rowsHere)};
}

TEST(DropPlanner, MovesWithinTheListUnlessNothingChanges) {
    const DropPlanner planner = makePlanner();
    struct Case {
        DropPayload payload;
        DropPlace proposed;
        DropOperation operation;
        DropPlace place;
    };
    const Case cases[] = {
        // The middle row dropped just above or below itself changes nothing.
        {topPayload({{1}}), {{}, 1}, DropOperation::none, {}},
        {topPayload({{1}}), {{}, 2}, DropOperation::none, {}},
        {topPayload({{1}}), {{}, 3}, DropOperation::move, {{}, 3}},
        {topPayload({{1}}), {{}, 0}, DropOperation::move, {{}, 0}},
        // Retargeted: a drop on a row's children lands after that row.
        {topPayload({{0}}), {{2}, 1}, DropOperation::move, {{}, 3}},
        // Two rows with a gap are gathered, even at a place between them.
        {topPayload({{0}, {2}}), {{}, 1}, DropOperation::move, {{}, 1}},
        // Children of two parents are gathered, even next to those already there.
        {{childRows, 2, {{0, 0}, {1, 0}}}, {{0}, 1}, DropOperation::move, {{0}, 1}},
        {{childRows, 1, {{0, 0}}}, {{0}, 1}, DropOperation::none, {}},
        {{childRows, 1, {{0, 0}}}, {{1}, -1}, DropOperation::move, {{1}, 0}},
        // Nothing readable, or no place for it.
        {topPayload({}), {{}, 0}, DropOperation::none, {}},
        {{childRows, 1, {{0, 0}}}, {{}, 1}, DropOperation::none, {}},
    };
    for (const Case& c : cases) {
        DropPlan plan = planner.plan(c.proposed, c.payload, Qt::NoModifier, DragSource::thisList);
        EXPECT_EQ(plan.operation, c.operation) << "kind " << c.payload.kind << " at row " << c.proposed.row;
        if (c.operation != DropOperation::none) {
            EXPECT_EQ(plan.place, c.place) << "kind " << c.payload.kind << " at row " << c.proposed.row;
        }
    }
}

TEST(DropPlanner, CopiesWithAModifierOrFromElsewhere) {
    const DropPlanner planner = makePlanner();
    const DropPayload payload = topPayload({{1}});
    for (auto modifier : {Qt::ControlModifier, Qt::AltModifier}) {
        DropPlan plan = planner.plan({{}, 1}, payload, modifier, DragSource::thisList);
        EXPECT_EQ(plan.operation, DropOperation::copy) << "a copy in place adds a row";
        EXPECT_EQ(plan.place, (DropPlace{{}, 1}));
    }
    // Rows of another document that share identifiers with rows here are still added, never
    // taken for the rows here.
    for (auto source : {DragSource::otherDocument, DragSource::outside})
        EXPECT_EQ(planner.plan({{}, 1}, payload, Qt::NoModifier, source).operation, DropOperation::copy);
}

} // namespace
} // namespace tandrel
