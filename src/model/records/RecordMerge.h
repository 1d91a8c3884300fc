#pragma once
// Merging a later change record into an earlier one, field by field: a present plain value
// replaces, an absent one leaves the earlier value. Maps of records and flags merge through
// `coalesce`; cleaning drops the entries no order list names.
#include "model/records/DescribedFields.h"
#include "model/records/IdentifierMap.h"

#include <optional>
#include <string_view>
#include <type_traits>

namespace tandrel {

// A present later value replaces the earlier one, whole.
template <class T> void replaceIfPresent(std::optional<T>& earlier, const std::optional<T>& later) {
    if (later)
        earlier = later;
}

// A field that merges in a way of its own: merge(earlier field, later field).
template <class Record, class Field, class Merge> struct FieldMerge {
    Field Record::*field;
    Merge merge;
};
template <class Record, class Field, class Merge>
FieldMerge(Field Record::*, Merge) -> FieldMerge<Record, Field, Merge>;

// Merges of their own that several records use.
inline constexpr auto coalesceField = [](auto& earlier, const auto& later) { coalesce(earlier, later); };
inline constexpr auto keepEarlierField = [](auto&, const auto&) {};

namespace detail {

template <class Record, class Field, class Own>
bool mergeOwnField(Record& earlier, Field& field, const Field& later, const Own& own) {
    if constexpr (std::is_same_v<decltype(own.field), Field Record::*>) {
        if (&field == &(earlier.*own.field)) {
            own.merge(field, later);
            return true;
        }
    }
    return false;
}

} // namespace detail

// Merges a later change record into `earlier` over every field its description lists: a present
// later value replaces, except in the fields given a merge of their own. So a field added to the
// record merges without a line of its own.
template <class Record, class... Own>
void mergeDescribedFields(Record& earlier, const Record& later, const Own&... own) {
    forEachDescribedFieldPair(earlier, later, [&](std::string_view, auto& field, const auto& laterField) {
        if (!(detail::mergeOwnField(earlier, field, laterField, own) || ...))
            replaceIfPresent(field, laterField);
    });
}

// Drops the entries whose key `keep` refuses.
template <class T, class Predicate>
void removeEntriesUnless(std::optional<IdentifierMap<T>>& map, Predicate keep) {
    if (!map)
        return;
    for (auto it = map->begin(); it != map->end();) {
        if (keep(it->first))
            ++it;
        else
            it = map->erase(it);
    }
}

} // namespace tandrel
