#pragma once

// A setting with either a value of its own or its parent's. Both cases are stored as one raw value,
// so set and inheriting settings code alike; the enumeration names the raw value meaning inherit:
//     template <> struct EnumCoding<FillMode> { ...; static constexpr int inheritedRawValue = -1; };

#include "model/foundation/coding/CodingDeclarations.h"

#include <functional>
#include <optional>
#include <string>

namespace tandrel {

template <class E>
concept RawInheritedRepresentable = CodedEnum<E> && requires {
    { EnumCoding<E>::inheritedRawValue } -> std::convertible_to<RawValueOf<E>>;
};

template <RawInheritedRepresentable E> struct Inheritable {
    using Raw = RawValueOf<E>;

    std::optional<E> value; // absent: inherit

    Raw rawValue() const { return value ? tandrel::rawValue(*value) : Raw(EnumCoding<E>::inheritedRawValue); }

    // None for the inherit raw value itself; otherwise the case of `raw`, or inherit when `raw`
    // names no case.
    static std::optional<Inheritable> fromRawValue(const Raw& raw) {
        if (raw == Raw(EnumCoding<E>::inheritedRawValue))
            return std::nullopt;
        return Inheritable{enumFromRaw<E>(raw)};
    }

    friend bool operator==(const Inheritable&, const Inheritable&) = default;
};

} // namespace tandrel

template <class E> struct std::hash<tandrel::Inheritable<E>> {
    // An inheriting value adds nothing to the hash.
    std::size_t operator()(const tandrel::Inheritable<E>& setting) const noexcept {
        return setting.value ? std::hash<E>{}(*setting.value) : 0;
    }
};
