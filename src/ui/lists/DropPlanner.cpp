#include "ui/lists/DropPlanner.h"

#include "ui/lists/OutlineList.h"

namespace tandrel {

namespace {

// Whether moving the rows to `place` would leave them where they are: they form one run under the
// place's parent and the place lies within it or at either end.
bool dropKeepsOrder(const DropPlace& place, const std::vector<RowPath>& rowsHere) {
    std::vector<int> indexes;
    for (const RowPath& row : rowsHere) {
        if (row.empty())
            continue;
        if (RowPath(row.begin(), row.end() - 1) == place.parent)
            indexes.push_back(row.back());
    }
    if (indexes.size() != rowsHere.size())
        return false; // some rows come from another parent: the drop gathers them
    auto range = contiguousIndexRange(std::move(indexes));
    return range && range->first <= place.row && place.row <= range->second;
}

} // namespace

DropPlan DropPlanner::plan(const DropPlace& proposed, const DropPayload& payload,
                           Qt::KeyboardModifiers modifiers, DragSource source) const {
    if (payload.count <= 0)
        return {};
    auto place = placement_(payload, proposed);
    if (!place)
        return {};
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier))
        return {DropOperation::copy, *place};
    if (source != DragSource::thisList)
        return {DropOperation::copy, *place};
    if (dropKeepsOrder(*place, payload.rowsHere))
        return {};
    return {DropOperation::move, *place};
}

} // namespace tandrel
