#pragma once
// The common value of a list, for the views that edit several players at once: the value when the
// list is not empty and all its entries are equal; none when it is empty or two entries differ.
// For a list of optional values the answer has three ways: none (mixed), a common absent value, or
// a common present one.
#include <optional>
#include <span>
#include <string>

namespace tandrel {

template <class T> std::optional<T> commonValue(std::span<const T> values) {
    if (values.empty())
        return std::nullopt;
    for (const T& value : values.subspan(1))
        if (!(value == values.front()))
            return std::nullopt;
    return values.front();
}

inline std::optional<bool> commonBool(std::span<const bool> values) {
    return commonValue(values);
}

inline std::optional<std::string> commonString(std::span<const std::string> values) {
    return commonValue(values);
}

// Outer none: mixed. An absent entry equals another absent one and differs from every text.
inline std::optional<std::optional<std::string>>
commonOptionalString(std::span<const std::optional<std::string>> values) {
    return commonValue(values);
}

} // namespace tandrel
