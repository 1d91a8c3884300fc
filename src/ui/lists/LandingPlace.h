#pragma once
// Where rows dropped at a place of a list land when they land later: below the row they were
// dropped under, wherever the operator's edits since (rows added, removed or moved above it) put
// that row; at the top when they were dropped there. Counting the drop's index against the rows as
// they are at the landing would put them beside another row. When the row they were dropped under
// is gone, they go below the nearest row above it that is still there. Main thread only.
#include <cstddef>
#include <string>
#include <vector>

namespace tandrel {

class LandingPlace {
public:
    // The place at `index` of `rows`, an ordered map by identifier (a composition's items, its
    // overlay layers, a slide's base layers).
    template <class Rows> static LandingPlace at(const Rows& rows, std::size_t index) {
        LandingPlace place;
        for (auto row = rows.begin(); row != rows.end() && place.above_.size() < index; ++row)
            place.above_.push_back(row->first);
        return place;
    }

    // The index in `rows` the first landed row takes now.
    template <class Rows> std::size_t indexIn(const Rows& rows) const {
        for (auto above = above_.rbegin(); above != above_.rend(); ++above)
            if (auto found = rows.find(*above); found != rows.end())
                return std::size_t(found - rows.begin()) + 1;
        return 0;
    }

private:
    // The identifiers of the rows above the drop, top first.
    std::vector<std::string> above_;
};

} // namespace tandrel
