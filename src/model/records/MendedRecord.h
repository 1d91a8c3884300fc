#pragma once
// Checks for the `mend()` of records that repair or refuse what they read (see Coding.h):
// values from files and peers that would upset the renderer fail with CodingError.
#include "model/foundation/coding/Coding.h"

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace tandrel {

// Throws CodingError naming the field when the value is NaN or infinite.
inline void requireFinite(std::string_view field, double value) {
    if (!std::isfinite(value))
        throw CodingError(std::string(field) + ": the number is not finite.");
}

// Visits a record's fields and refuses a NaN or infinite real in any of them (nested records
// check their own when they are read).
class FiniteNumberCheck {
    template <class F> struct IsOptionalReal : std::false_type {};
    template <class F> struct IsOptionalReal<std::optional<F>> : std::is_floating_point<F> {};

public:
    template <class F> void operator()(std::string_view key, const F& field) {
        if constexpr (std::is_floating_point_v<F>)
            requireFinite(key, field);
        else if constexpr (IsOptionalReal<F>::value)
            if (field)
                requireFinite(key, *field);
    }
    template <class F, class D> void operator()(std::string_view key, const F& field, const D&) {
        (*this)(key, field);
    }
};

template <DescribedRecord T> void requireFiniteNumbers(const T& record) {
    FiniteNumberCheck check;
    T::describe(record, check);
}

} // namespace tandrel
