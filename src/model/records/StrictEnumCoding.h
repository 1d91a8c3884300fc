#pragma once
// Enumerations whose unknown raw values fail the record that holds them: a peer that sends a
// value we cannot honour must not be read as some other setting. Such an enumeration gives its
// `EnumCoding<E>` a `strictName` (used in the error message); its `fallback` is never read.
#include "model/foundation/coding/Coding.h"

#include <string>
#include <string_view>
#include <type_traits>

namespace tandrel {

template <class E>
concept StrictCodedEnum = CodedEnum<E> && requires { EnumCoding<E>::strictName; };

template <StrictCodedEnum E>
struct Coding<E> {
    using Raw = RawValueOf<E>;
    static Json encode(E value) {
        if constexpr (std::is_same_v<Raw, std::string_view>) return std::string(rawValue(value));
        else return rawValue(value);
    }
    static E decode(const Json& tree) {
        std::optional<E> value;
        if constexpr (std::is_same_v<Raw, std::string_view>) value = enumFromRaw<E>(Coding<std::string>::decode(tree));
        else value = enumFromRaw<E>(Coding<Raw>::decode(tree));
        if (!value) throw CodingError(tree.dump() + " is not a valid " + std::string(EnumCoding<E>::strictName) + ".");
        return *value;
    }
};

} // namespace tandrel
