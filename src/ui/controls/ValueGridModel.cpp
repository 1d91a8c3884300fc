/*
 * Spreads the owner's lists over the cell models and gathers their values back in cell order.
 */
#include "ui/controls/ValueGridModel.h"

#include <algorithm>

namespace tandrel {

// The setter is a member-function pointer, so one loop serves values, minimums and maximums.
// Editor i takes list[min(i, size - 1)]: list {1, 2} over four editors gives 1, 2, 2, 2.
template <class Setter> void ValueGridModel::apply(const std::vector<double>& list, Setter setter) {
    for (std::size_t index = 0; index < editors_.size(); ++index)
        (editors_[index].*setter)(list.empty() ? 0.0 : list[std::min(index, list.size() - 1)]);
}

void ValueGridModel::setValues(const std::vector<double>& values) {
    apply(values, &ValueEditorModel::setValue);
}

void ValueGridModel::setMinimumValues(const std::vector<double>& values) {
    apply(values, &ValueEditorModel::setMinimumValue);
}

void ValueGridModel::setMaximumValues(const std::vector<double>& values) {
    apply(values, &ValueEditorModel::setMaximumValue);
}

std::vector<double> ValueGridModel::values() const {
    std::vector<double> values;
    values.reserve(editors_.size());
    for (const auto& editor : editors_)
        values.push_back(editor.value());
    return values;
}

} // namespace tandrel
