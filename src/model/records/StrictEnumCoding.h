#pragma once
// Enumerations whose unknown raw values fail the record that holds them (no fallback case):
// a peer that sends a value we cannot honour must not be read as some other setting.
#include "model/foundation/coding/Coding.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tandrel {

// Specialize with `static constexpr std::array cases{std::pair{E::a, raw}, ...}` (raw: int or
// std::string_view) and `static constexpr std::string_view name`, used in error messages.
template <class E>
struct StrictEnumCoding;

template <class E>
concept StrictCodedEnum = std::is_enum_v<E> && requires {
    StrictEnumCoding<E>::cases;
    StrictEnumCoding<E>::name;
};

template <StrictCodedEnum E>
using StrictRawValueOf = std::remove_cvref_t<decltype(StrictEnumCoding<E>::cases[0].second)>;

template <StrictCodedEnum E>
constexpr StrictRawValueOf<E> rawValue(E value) {
    for (const auto& [item, raw] : StrictEnumCoding<E>::cases)
        if (item == value) return raw;
    return StrictEnumCoding<E>::cases[0].second;
}

template <StrictCodedEnum E>
constexpr std::optional<E> enumFromRaw(const StrictRawValueOf<E>& raw) {
    for (const auto& [item, value] : StrictEnumCoding<E>::cases)
        if (value == raw) return item;
    return std::nullopt;
}

template <StrictCodedEnum E>
struct Coding<E> {
    using Raw = StrictRawValueOf<E>;
    static Json encode(E value) {
        if constexpr (std::is_same_v<Raw, std::string_view>) return std::string(rawValue(value));
        else return rawValue(value);
    }
    static E decode(const Json& tree) {
        std::optional<E> value;
        if constexpr (std::is_same_v<Raw, std::string_view>) value = enumFromRaw<E>(Coding<std::string>::decode(tree));
        else value = enumFromRaw<E>(Coding<Raw>::decode(tree));
        if (!value)
            throw CodingError(tree.dump() + " is not a valid " + std::string(StrictEnumCoding<E>::name) + ".");
        return *value;
    }
};

} // namespace tandrel
