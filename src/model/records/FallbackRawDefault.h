#pragma once
// A stored enumeration field that survives raw values this version does not know: such a value
// is held verbatim, reads as the enumeration's default case, and is written back unchanged.
// Coded as the bare raw value, with no key or container of its own.
#include "model/foundation/coding/CodingDeclarations.h"

#include <functional>
#include <string>
#include <type_traits>
#include <variant>

namespace tandrel {

template <CodedEnum T> class FallbackRawDefault {
public:
    // Text raw values are held as owned strings.
    using Raw =
        std::conditional_t<std::is_same_v<RawValueOf<T>, std::string_view>, std::string, RawValueOf<T>>;
    // Either a recognised case or a raw value that names none.
    using Value = std::variant<T, Raw>;

    FallbackRawDefault() : value_(EnumCoding<T>::fallback) {}
    FallbackRawDefault(T value) : value_(value) {}

    static FallbackRawDefault fromRaw(const Raw& raw) {
        FallbackRawDefault result;
        if (auto known = enumFromRaw<T>(raw))
            result.value_ = *known;
        else
            result.value_ = raw;
        return result;
    }

    // The held case, or the default case for an unknown raw value.
    T wrappedValue() const {
        if (auto known = std::get_if<T>(&value_))
            return *known;
        return EnumCoding<T>::fallback;
    }
    // Tells a recognised value from a held raw one.
    const Value& projectedValue() const { return value_; }
    bool isRecognised() const { return std::holds_alternative<T>(value_); }

    Raw rawValue() const {
        if (auto known = std::get_if<T>(&value_))
            return Raw(tandrel::rawValue(*known));
        return std::get<Raw>(value_);
    }

    // An unknown raw value never equals a recognised case, not even the default one.
    friend bool operator==(const FallbackRawDefault&, const FallbackRawDefault&) = default;

private:
    Value value_;
};

} // namespace tandrel

template <tandrel::CodedEnum T> struct std::hash<tandrel::FallbackRawDefault<T>> {
    // Only the payload: the case, or the held raw value.
    std::size_t operator()(const tandrel::FallbackRawDefault<T>& value) const {
        return std::visit(
            [](const auto& payload) { return std::hash<std::decay_t<decltype(payload)>>{}(payload); },
            value.projectedValue());
    }
};
