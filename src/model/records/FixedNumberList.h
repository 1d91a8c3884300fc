#pragma once
// Coded form shared by the geometry values: a list of numbers in field order, where a short list
// takes its missing trailing values from the default and extra elements are ignored.
#include "model/foundation/coding/Coding.h"

#include <array>
#include <cmath>

namespace tandrel {

// A finite number, or CodingError: property lists can carry NaN and infinities, which no
// geometry or timing value of a record can use.
inline double decodeFiniteNumber(const Json& tree) {
    double value = Coding<double>::decode(tree);
    if (!std::isfinite(value))
        throw CodingError("Expected a finite number but found " + jsonText(tree) + ".");
    return value;
}

template <std::size_t N> Json encodeNumberList(const std::array<double, N>& values) {
    Json out = Json::array();
    for (double value : values)
        out.push_back(value);
    return out;
}

template <std::size_t N>
std::array<double, N> decodeNumberList(const Json& tree, std::array<double, N> values) {
    if (!tree.is_array())
        throwTypeMismatch("a list of numbers", tree);
    for (std::size_t i = 0; i < N && i < tree.size(); ++i) {
        try {
            values[i] = decodeFiniteNumber(tree[i]);
        } catch (const CodingError& error) {
            throw CodingError("[" + std::to_string(i) + "]: " + error.what());
        }
    }
    return values;
}

} // namespace tandrel
