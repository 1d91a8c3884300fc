/*
 * Drives coding through Coding<T>: a record's describe() is called once with a RecordEncoder that
 * fills a JSON object, or with a RecordDecoder that fills each field from the tree. Scalars,
 * optionals, lists, sets and string-keyed maps get their own specializations, and enumerations go
 * through their raw-value tables. Decoders charge the budget in scope for records, strings and
 * data, and prefix key names to errors as they propagate. The entry points at the end convert
 * between values and trees, and between trees and JSON text or property-list bytes.
 */
#pragma once
// Keyed coding of value records: one description per record gives its JSON and property-list
// forms. A record lists its fields once in a static `describe(self, visitor)`; enumerations
// give their raw values in `EnumCoding<E>`; irregular forms specialize `Coding<T>`. The bodies of
// the coders; records' headers need only CodingDeclarations.h.
#include "model/foundation/coding/CodingDeclarations.h"
#include "model/foundation/coding/DecodingBudget.h"
#include "model/foundation/coding/Json.h"
#include "model/foundation/coding/JsonText.h"
#include "model/foundation/coding/PropertyList.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <concepts>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tandrel {

// ---- records --------------------------------------------------------------------------------

class RecordEncoder {
public:
    Json tree = Json::object();

    template <class F> void operator()(std::string_view key, const F& field) {
        // An unset optional field is left out of the object rather than written as null.
        if constexpr (IsOptional<F>::value) {
            if (field)
                tree[std::string(key)] = Coding<typename F::value_type>::encode(*field);
        } else {
            tree[std::string(key)] = Coding<F>::encode(field);
        }
    }
    template <class F, class D> void operator()(std::string_view key, const F& field, const D&) {
        (*this)(key, field);
    }
};

class RecordDecoder {
public:
    // Only called for an object; decodeRecord checks that before making the decoder.
    explicit RecordDecoder(const Json& tree) : entries_(tree.get_ref<const Json::object_t&>()) {}

    template <class F> void operator()(std::string_view key, F& field) {
        const Json* value = find(key);
        if constexpr (IsOptional<F>::value) {
            // An absent key and an explicit null both read as nullopt, because find() treats a
            // null value as absent.
            field = value ? std::optional(decodeField<typename F::value_type>(key, *value)) : std::nullopt;
        } else {
            // A required field that is absent or null fails the whole record.
            if (!value)
                throw CodingError("No value for the key \"" + std::string(key) + "\".");
            field = decodeField<F>(key, *value);
        }
    }
    template <class F, class D> void operator()(std::string_view key, F& field, const D& defaultValue) {
        const Json* value = find(key);
        // The default applies when the key is absent or null; a present value of the wrong type
        // still throws.
        field = value ? decodeField<F>(key, *value) : F(defaultValue);
    }

private:
    const Json* find(std::string_view key) {
        const Json* value = entryFor(key);
        return value && !value->is_null() ? value : nullptr;
    }
    // Records are written in the order they describe their fields, so the entry after the last one
    // found is tried first; most fields a record describes are absent from a tree, and a key that
    // none of the tree's keys resembles (by length and ends) is not searched for.
    const Json* entryFor(std::string_view key) {
        // When keys are written "a", "b", "c" and read in that order, each read hits the next
        // entry, next_ goes from 0 to 3, and no lookup is made.
        auto next = entries_.begin() + std::ptrdiff_t(next_);
        if (next != entries_.end() && next->first == key) {
            ++next_;
            return &next->second;
        }
        // The sketch is built once per decoder, on the first miss of the in-order guess.
        if (!keysSketched_) {
            for (const auto& entry : entries_)
                keySketch_ |= keySketchBit(entry.first);
            keysSketched_ = true;
        }
        if (!(keySketch_ & keySketchBit(key)))
            return nullptr;
        auto found = entries_.find(key);
        if (found == entries_.end())
            return nullptr;
        // The next field in order then tries the entry just after this one.
        next_ = std::size_t(found - entries_.begin()) + 1;
        return &found->second;
    }
    template <class F> static F decodeField(std::string_view key, const Json& value) {
        try {
            return Coding<F>::decode(value);
        } catch (const CodingError& error) {
            // Each level adds its key, so a failure deep in a nested record reads as a path, such
            // as "a: b: Expected ...".
            throw CodingError(std::string(key) + ": " + error.what());
        }
    }
    const Json::object_t& entries_;
    std::size_t next_ = 0;
    std::uint64_t keySketch_ = 0;
    bool keysSketched_ = false;
};

[[noreturn]] void throwTypeMismatch(std::string_view expected, const Json& found);

template <DescribedRecord T> Json encodeRecord(const T& record) {
    RecordEncoder encoder;
    T::describe(record, encoder);
    return std::move(encoder.tree);
}

template <DescribedRecord T> T decodeRecord(const Json& tree) {
    if (!tree.is_object())
        throwTypeMismatch("a keyed record", tree);
    // A record of many unset fields can weigh far more than the few bytes that name it.
    spendDecodingBudget(sizeof(T));
    // Value-initialized, so any member describe() does not visit starts zeroed or at its default.
    T record{};
    RecordDecoder decoder(tree);
    T::describe(record, decoder);
    // mend() runs after every described field has been read, so it sees the whole record.
    if constexpr (requires { record.mend(); })
        record.mend();
    return record;
}

// ---- scalars --------------------------------------------------------------------------------

template <> struct Coding<bool> {
    using Form = ScalarForm;
    static Json encode(bool value) { return value; }
    static bool decode(const Json& tree) {
        if (!tree.is_boolean())
            throwTypeMismatch("a Boolean", tree);
        return tree.get<bool>();
    }
};

template <class I>
requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) struct Coding<I> {
    using Form = ScalarForm;
    static Json encode(I value) { return value; }
    static I decode(const Json& tree) {
        if (tree.is_number_integer()) {
            // The parser keeps non-negative integers as unsigned, so they take this branch.
            if (tree.is_number_unsigned()) {
                auto value = tree.get<std::uint64_t>();
                // An unsigned value is never negative, so only the upper bound needs checking: 200
                // into int8_t gives 200 > 127 and fails.
                if (value <= std::uint64_t(std::numeric_limits<I>::max()))
                    return I(value);
            } else {
                auto value = tree.get<std::int64_t>();
                // Checks both bounds, so -1 into uint32_t fails.
                if (std::in_range<I>(value))
                    return I(value);
            }
            // A whole number out of range reports that it does not fit, rather than a type
            // mismatch.
            throw CodingError("The number " + jsonText(tree) + " does not fit.");
        }
        // Peers may write a whole number as a real (1.0); a fraction is a type error.
        if (tree.is_number_float()) {
            double value = tree.get<double>();
            // 3.0 into int reads as 3; 3.5 fails the trunc test, and NaN and the infinities fail
            // isfinite().
            if (std::isfinite(value) && value == std::trunc(value) &&
                value >= double(std::numeric_limits<I>::min()) &&
                value <= double(std::numeric_limits<I>::max()))
                return I(value);
        }
        // Strings, Booleans, nulls, fractions and reals out of range all end here.
        throwTypeMismatch("a whole number", tree);
    }
};

template <std::floating_point F> struct Coding<F> {
    using Form = ScalarForm;
    static Json encode(F value) { return double(value); }
    // A whole number is accepted for a floating field: peers write 1 for 1.0.
    static F decode(const Json& tree) {
        if (!tree.is_number())
            throwTypeMismatch("a number", tree);
        // An integer in the tree is converted through double, and a float field takes that double
        // rounded.
        return F(tree.get<double>());
    }
};

template <> struct Coding<std::string> {
    using Form = ScalarForm;
    static Json encode(const std::string& value) { return value; }
    static std::string decode(const Json& tree) {
        if (!tree.is_string())
            throwTypeMismatch("a string", tree);
        const auto& text = tree.get_ref<const std::string&>();
        // Charged by length, so copying a long string counts against the budget.
        spendDecodingBudget(text.size());
        return text;
    }
};

template <> struct Coding<Data> {
    using Form = ScalarForm;
    static Json encode(const Data& value) { return Json::binary(value.bytes); }
    static Data decode(const Json& tree) {
        Data data;
        // Binary values come from property lists; a string is read as base64 text.
        if (tree.is_binary())
            data.bytes = tree.get_binary();
        else if (tree.is_string())
            data.bytes = base64Decode(tree.get_ref<const std::string&>());
        else
            throwTypeMismatch("data", tree);
        // Charged by decoded length, after decoding.
        spendDecodingBudget(data.bytes.size());
        return data;
    }
};

template <CodedEnum E> Json encodeEnum(E value) {
    // A string_view raw value is copied to an owned string, since the tree keeps its own text.
    if constexpr (std::is_same_v<RawValueOf<E>, std::string_view>)
        return std::string(rawValue(value));
    else
        return rawValue(value);
}

template <CodedEnum E> E decodeEnum(const Json& tree) {
    std::optional<E> value;
    if constexpr (std::is_same_v<RawValueOf<E>, std::string_view>)
        value = enumFromRaw<E>(Coding<std::string>::decode(tree));
    else
        value = enumFromRaw<E>(Coding<RawValueOf<E>>::decode(tree));
    // Without strictName, an unknown raw value reads as the fallback case; with it, the record
    // fails.
    if constexpr (requires { EnumCoding<E>::strictName; }) {
        if (!value)
            throw CodingError(jsonText(tree) + " is not a valid " + std::string(EnumCoding<E>::strictName) +
                              ".");
    }
    return value.value_or(EnumCoding<E>::fallback);
}

template <class T> Json Coding<T>::encode(const T& value) {
    if constexpr (CodedEnum<T>)
        return encodeEnum(value);
    else
        return encodeRecord(value);
}

template <class T> T Coding<T>::decode(const Json& tree) {
    if constexpr (CodedEnum<T>)
        return decodeEnum<T>(tree);
    else
        return decodeRecord<T>(tree);
}

// ---- containers -----------------------------------------------------------------------------

template <class T> struct Coding<std::optional<T>> {
    using Form = OptionalForm;
    static Json encode(const std::optional<T>& value) {
        // nullopt is written as null here, while RecordEncoder leaves an unset optional field out
        // entirely.
        return value ? Coding<T>::encode(*value) : Json(nullptr);
    }
    static std::optional<T> decode(const Json& tree) {
        if (tree.is_null())
            return std::nullopt;
        return Coding<T>::decode(tree);
    }
};

template <class T> struct Coding<std::vector<T>> {
    using Form = ListForm;
    static Json encode(const std::vector<T>& values) {
        Json out = Json::array();
        for (const auto& value : values)
            out.push_back(Coding<T>::encode(value));
        return out;
    }
    static std::vector<T> decode(const Json& tree) {
        if (!tree.is_array())
            throwTypeMismatch("a list", tree);
        std::vector<T> out;
        // The element count is known up front, so the list is allocated once.
        out.reserve(tree.size());
        for (const auto& element : tree)
            out.push_back(Coding<T>::decode(element));
        return out;
    }
};

// Hashed containers take their final size at once rather than rehashing as they fill.
template <class Container> void reserveFor(Container& container, std::size_t count) {
    if constexpr (requires { container.reserve(count); })
        container.reserve(count);
}

// Sets code as lists (an ordered set in its order). A list that repeats an element holds the same
// set: the repeat reads as the one element, where it first appears.
template <class Set> struct SetCoding {
    using Form = tandrel::SetForm;
    using Element = typename Set::value_type;
    static Json encode(const Set& values) {
        Json out = Json::array();
        for (const auto& value : values)
            out.push_back(Coding<Element>::encode(value));
        return out;
    }
    static Set decode(const Json& tree) {
        if (!tree.is_array())
            throwTypeMismatch("a list", tree);
        Set out;
        reserveFor(out, tree.size());
        // insert() ignores a repeat, so an ordered set keeps the first position of each element.
        for (const auto& element : tree)
            out.insert(Coding<Element>::decode(element));
        return out;
    }
};

template <class T> struct Coding<OrderedSet<T>> : SetCoding<OrderedSet<T>> {};
template <class T> struct Coding<std::set<T>> : SetCoding<std::set<T>> {};

template <class Map> struct KeyedMapCoding {
    using Form = tandrel::MapForm;
    using Value = typename Map::mapped_type;
    static Json encode(const Map& values) {
        Json out = Json::object();
        for (const auto& [key, value] : values)
            out[key] = Coding<Value>::encode(value);
        return out;
    }
    static Map decode(const Json& tree) {
        if (!tree.is_object())
            throwTypeMismatch("a dictionary", tree);
        Map out;
        reserveFor(out, tree.size());
        // Entries are read in the tree's key order.
        for (const auto& [key, value] : tree.items()) {
            try {
                out.emplace(key, Coding<Value>::decode(value));
            } catch (const CodingError& error) {
                // Prefixes the map key as RecordDecoder does for fields, so errors read as a path.
                throw CodingError(key + ": " + error.what());
            }
        }
        return out;
    }
};

template <class T> struct Coding<OrderedMap<T>> : KeyedMapCoding<OrderedMap<T>> {};
template <class T> struct Coding<std::map<std::string, T>> : KeyedMapCoding<std::map<std::string, T>> {};

// ---- entry points ---------------------------------------------------------------------------

template <class T> Json toTree(const T& value) {
    // The coder is chosen by T alone; a record's coder is compiled in its own .cpp.
    return Coding<T>::encode(value);
}

template <class T> T fromTree(const Json& tree) {
    return Coding<T>::decode(tree);
}

template <class T> std::string encodeJSON(const T& value) {
    return jsonText(toTree(value));
}

template <class T>
std::vector<std::uint8_t> encodePlist(const T& value, PlistFormat format = PlistFormat::binary) {
    // Binary unless another format is asked for.
    return plistBytes(toTree(value), format);
}

template <class T> T decodePlist(std::span<const std::uint8_t> bytes) {
    // The property list is parsed to a tree before decoding, and both steps charge any budget in
    // scope.
    return fromTree<T>(parsePlist(bytes));
}

} // namespace tandrel
