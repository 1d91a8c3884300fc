#pragma once
// Walking a record's fields through its description (`describe`, the list its coding reads), so
// that code which must touch every field (a merge, a test of one) follows that one list.
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tandrel {

namespace detail {

// Takes both forms of a description's entry, with and without a default value.
template <class Visit> struct DescribedFieldVisitor {
    Visit& visit;
    template <class F> void operator()(std::string_view key, F& field) { visit(key, field); }
    template <class F, class D> void operator()(std::string_view key, F& field, const D&) {
        visit(key, field);
    }
};

} // namespace detail

// Calls visit(key, field) for every described field of `record`, in description order.
template <class Record, class Visit> void forEachDescribedField(Record& record, Visit&& visit) {
    detail::DescribedFieldVisitor<std::remove_reference_t<Visit>> visitor{visit};
    std::remove_const_t<Record>::describe(record, visitor);
}

// Calls visit(key, field of `target`, the same field of `source`) for every described field.
template <class Record, class Visit>
void forEachDescribedFieldPair(Record& target, const std::remove_const_t<Record>& source, Visit&& visit) {
    // A description lists the same fields in the same order for every record of its type, so the
    // n-th field of `source` has the type of the n-th field of `target`.
    std::vector<const void*> sourceFields;
    forEachDescribedField(source,
                          [&](std::string_view, const auto& field) { sourceFields.push_back(&field); });
    std::size_t index = 0;
    forEachDescribedField(target, [&](std::string_view key, auto& field) {
        using Field = std::remove_cvref_t<decltype(field)>;
        visit(key, field, *static_cast<const Field*>(sourceFields[index++]));
    });
}

} // namespace tandrel
