#pragma once
// The numbers of a grid of editable cells (a box's four sides, a skew box's corners, a slice
// grid's rows, columns and gaps), one numeric row model per cell in row-major order. The owner sets
// values and ranges as lists: cell i takes element i, cells beyond the list's end its last element,
// and an empty list gives every cell 0.
#include "ui/controls/ValueEditorModel.h"

#include <cstddef>
#include <vector>

namespace tandrel {

class ValueGridModel {
public:
    explicit ValueGridModel(std::size_t count = 0) : editors_(count) {}

    std::size_t size() const { return editors_.size(); }
    ValueEditorModel& editor(std::size_t index) { return editors_[index]; }
    const ValueEditorModel& editor(std::size_t index) const { return editors_[index]; }

    void setValues(const std::vector<double>& values);
    void setMinimumValues(const std::vector<double>& values);
    void setMaximumValues(const std::vector<double>& values);
    std::vector<double> values() const;

private:
    template <class Setter> void apply(const std::vector<double>& list, Setter setter);

    std::vector<ValueEditorModel> editors_;
};

} // namespace tandrel
