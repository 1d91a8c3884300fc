#pragma once
// What a drop on one of the document's outline lists would do, worked out before anything changes:
// the operation (move, copy or none) and the place the dropped rows land, retargeted by the list's
// own rule (groups land at the top level, players inside a group, ...). Plain C++, so the drop
// rules are tested and measured without a view; the view only draws the indicator and asks again at
// every move of the drag.
#include <Qt>

#include <functional>
#include <optional>
#include <vector>

namespace tandrel {

// A row of the outline by its child index at each level, from the top; empty: the root.
using RowPath = std::vector<int>;

// A place in the outline: under `parent`, at child index `row` (-1: on the parent row itself).
struct DropPlace {
    RowPath parent;
    int row = -1;

    friend bool operator==(const DropPlace&, const DropPlace&) = default;
};

// Where the dragged rows come from.
enum class DragSource {
    thisList,      // this very list
    otherDocument, // another list of this program (another document's window)
    outside,       // another program
};

enum class DropOperation { none, copy, move };

// What a drag carries, as far as the planner needs to know.
struct DropPayload {
    // The list's own kind of the dragged rows (groups, players, layers...), for its placement rule.
    int kind = 0;
    // How many dragged items this list can read; none refuses the drop.
    int count = 0;
    // Where the dragged rows are in this list, for a drag that started in it.
    std::vector<RowPath> rowsHere;
};

struct DropPlan {
    DropOperation operation = DropOperation::none;
    DropPlace place; // where the rows land; meaningful unless the operation is none
};

class DropPlanner {
public:
    // The list's placement rule: where rows of the payload proposed at `proposed` land (a concrete
    // child index, never -1), or none when they cannot land there at all.
    using Placement = std::function<std::optional<DropPlace>(const DropPayload&, const DropPlace& proposed)>;

    explicit DropPlanner(Placement placement) : placement_(std::move(placement)) {}

    // A copy modifier (Control, Qt's copy drag, or Alt) copies. Otherwise rows dragged within this
    // list move, unless they form one run that the drop would leave where it is (refused); rows
    // from elsewhere are copied in, whatever identifiers they share with rows of this list.
    DropPlan plan(const DropPlace& proposed, const DropPayload& payload, Qt::KeyboardModifiers modifiers,
                  DragSource source) const;

private:
    Placement placement_;
};

} // namespace tandrel
