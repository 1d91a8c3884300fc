#pragma once
// The coded form of SlideMultiVal, for the files that build or read trees.
#include "model/foundation/coding/Coding.h"
#include "model/records/SlideMultiVal.h"

namespace tandrel {

template <class T> struct Coding<SlideMultiVal<T>> {
    static Json encode(const SlideMultiVal<T>& multi) {
        Json out = Json::array();
        for (const auto& [key, value] : multi.values) {
            out.push_back(Coding<std::optional<std::string>>::encode(key));
            out.push_back(Coding<T>::encode(value));
        }
        return out;
    }
    // A key listed twice keeps the value of its last pair.
    static SlideMultiVal<T> decode(const Json& tree) {
        if (!tree.is_array())
            throwTypeMismatch("a list of key and value pairs", tree);
        if (tree.size() % 2 != 0)
            throw CodingError("The list of key and value pairs has an odd length (" +
                              std::to_string(tree.size()) + ").");
        SlideMultiVal<T> multi;
        for (std::size_t i = 0; i < tree.size(); i += 2)
            multi.values.insert_or_assign(Coding<std::optional<std::string>>::decode(tree[i]),
                                          Coding<T>::decode(tree[i + 1]));
        return multi;
    }
};

} // namespace tandrel
