#pragma once
// What a record's header needs to be coded, without the JSON library: the enumeration tables, the
// record concept, and the coders' declarations. The coders' bodies are in Coding.h, which only
// files that build or read trees include; each record's coders are compiled once, in the record's
// own .cpp file (`extern template struct Coding<Record>;` in its header).
#include "model/foundation/coding/Json.h"

#include <tsl/ordered_map.h>
#include <tsl/ordered_set.h>

#include <array>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tandrel {

template <class T> using OrderedSet = tsl::ordered_set<T>;
template <class T> using OrderedMap = tsl::ordered_map<std::string, T>;

template <class T> struct Coding;

// ---- enumerations ---------------------------------------------------------------------------

// Specialize with `static constexpr std::array cases{std::pair{E::a, raw}, ...}` (raw: int or
// std::string_view) and `static constexpr E fallback`, the case an unknown raw value reads as.
// An enumeration whose unknown values must fail the record instead (a peer's value we cannot
// honour must not be read as some other setting) also gives a `strictName` for the message.
template <class E> struct EnumCoding;

template <class E>
concept CodedEnum = std::is_enum_v<E> && requires {
    EnumCoding<E>::cases;
    EnumCoding<E>::fallback;
};

template <CodedEnum E> using RawValueOf = std::remove_cvref_t<decltype(EnumCoding<E>::cases[0].second)>;

template <CodedEnum E> constexpr RawValueOf<E> rawValue(E value) {
    for (const auto& [item, raw] : EnumCoding<E>::cases)
        if (item == value)
            return raw;
    return EnumCoding<E>::cases[0].second;
}

template <CodedEnum E> constexpr std::optional<E> enumFromRaw(const RawValueOf<E>& raw) {
    for (const auto& [item, value] : EnumCoding<E>::cases)
        if (value == raw)
            return item;
    return std::nullopt;
}

// ---- records --------------------------------------------------------------------------------

class RecordEncoder;
class RecordDecoder;

template <class T>
concept DescribedRecord = requires(T& mutableRecord, const T& record, RecordEncoder& encoder,
                                   RecordDecoder& decoder) {
    T::describe(record, encoder);
    T::describe(mutableRecord, decoder);
};

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};

class EventFrame;
class EventReader;
enum class ContainerKind { object, array };

// The shapes the shared coders read, named by their `Form`, so that a reader can fill them as it
// parses (EventDecoding.h); a coder with a form of its own names none and reads a tree.
struct ScalarForm {};
struct RecordForm {};
struct OptionalForm {};
struct ListForm {};
struct SetForm {};
struct MapForm {};

// A record with a `mend()` member repairs or refuses (by throwing CodingError) what it read, so
// values from files and peers are held to their ranges before anything uses them.
// Records (a `describe`) and enumerations (an `EnumCoding`) are coded by the primary template; its
// bodies live in Coding.h. (It is not two constrained partial specializations because clang 14, which
// builds the fuzzers, cannot match their out-of-line members.) An unknown raw value of an enumeration
// reads as its fallback case (or fails a strict one); a raw value of the wrong type fails the record.
template <class T> struct Coding {
    using Form = RecordForm;
    static Json encode(const T& value);
    static T decode(const Json& tree);
    // What reads a container where a T is read, straight from the parser's events (EventDecoding.h).
    static EventFrame* openFrame(T& target, ContainerKind kind, EventReader& reader);
};

// The shared forms of sets (as lists) and string-keyed maps (as dictionaries), for containers of
// records' own.
template <class Set> struct SetCoding;
template <class Map> struct KeyedMapCoding;

} // namespace tandrel
