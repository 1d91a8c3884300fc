#pragma once
// Mending for the `mend()` of records that repair what they read (see Coding.h): property lists
// from files and peers can carry NaN and infinities, which no renderer, clock or sequence of
// states can use. Such a value becomes the field's neutral value and is logged, so that a show
// or a peer's record still opens.
#include "model/foundation/coding/CodingDeclarations.h"

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tandrel {

// Logs that the value of `field` was not finite and `replacement` stands for it.
void logNonFiniteNumber(std::string_view field, std::string_view replacement);

// `value` when finite, else `neutral` (logged).
template <std::floating_point F> F finiteOr(std::string_view field, F value, F neutral) {
    if (std::isfinite(value))
        return value;
    logNonFiniteNumber(field, std::to_string(neutral));
    return neutral;
}

// An optional real that is not finite becomes absent: the setting is not made (logged).
template <std::floating_point F> void mendFinite(std::string_view field, std::optional<F>& value) {
    if (value && !std::isfinite(*value)) {
        logNonFiniteNumber(field, "no value");
        value.reset();
    }
}

// Visits a record's fields and mends each NaN or infinite real: a plain one takes the value of a
// default record (or the default its description gives), an optional one becomes absent. Nested
// records mend their own when they are read.
template <DescribedRecord T> void mendNonFiniteNumbers(T& record) {
    std::vector<double> neutral; // of each plain real field, in description order
    const T defaults{};
    auto collect = [&](std::string_view, const auto& field, const auto&... given) {
        using F = std::remove_cvref_t<decltype(field)>;
        if constexpr (std::is_floating_point_v<F>) {
            if constexpr (sizeof...(given) == 1)
                neutral.push_back(double(given...));
            else
                neutral.push_back(double(field));
        }
    };
    T::describe(defaults, collect);
    std::size_t next = 0;
    auto mend = [&](std::string_view key, auto& field, const auto&...) {
        using F = std::remove_cvref_t<decltype(field)>;
        if constexpr (std::is_floating_point_v<F>) {
            field = finiteOr(key, field, F(neutral[next++]));
        } else if constexpr (IsOptional<F>::value) {
            if constexpr (std::is_floating_point_v<typename F::value_type>)
                mendFinite(key, field);
        }
    };
    T::describe(record, mend);
}

} // namespace tandrel
