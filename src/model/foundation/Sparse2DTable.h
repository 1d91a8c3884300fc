#pragma once

// A sparse two-dimensional table: values by (first, second) key, stored as a map from the second key
// to a map from the first key to the value. Missing entries are just missing: there is no default.
// It merges like a change record and is coded as the nested maps themselves.

#include "model/foundation/Coalescable.h"
#include "model/foundation/coding/CodingDeclarations.h"

#include <map>
#include <string>

namespace tandrel {

template <class First, class Second, class Value> struct Sparse2DTable {
    std::map<Second, std::map<First, Value>> data;

    const Value* value(const First& first, const Second& second) const {
        auto row = data.find(second);
        if (row == data.end())
            return nullptr;
        auto entry = row->second.find(first);
        return entry == row->second.end() ? nullptr : &entry->second;
    }

    void setValue(const First& first, const Second& second, Value value) {
        data[second].insert_or_assign(first, std::move(value));
    }

    // Both levels merge by the map rule: nothing is removed, shared entries merge.
    void coalesce(const Sparse2DTable& later) requires Coalescable<Value> {
        tandrel::coalesce(data, later.data);
    }

    friend bool operator==(const Sparse2DTable&, const Sparse2DTable&) = default;
};

} // namespace tandrel
