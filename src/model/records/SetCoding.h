#pragma once
// Unordered sets code as lists in no particular order and compare as sets. A list that repeats
// an element is malformed: our peers never write one, so it fails the record rather than being
// silently narrowed.
#include "model/foundation/coding/Coding.h"

#include <set>

namespace tandrel {

template <class T>
struct Coding<std::set<T>> {
    static Json encode(const std::set<T>& values) {
        Json out = Json::array();
        for (const auto& value : values) out.push_back(Coding<T>::encode(value));
        return out;
    }
    static std::set<T> decode(const Json& tree) {
        if (!tree.is_array()) throwTypeMismatch("a list", tree);
        std::set<T> out;
        for (const auto& element : tree)
            if (!out.insert(Coding<T>::decode(element)).second)
                throw CodingError("The set repeats the element " + jsonText(element) + ".");
        return out;
    }
};

} // namespace tandrel
