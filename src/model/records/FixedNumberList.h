#pragma once
// Coded form shared by the geometry values: a list of numbers in field order, where a short list
// takes its missing trailing values from the default and extra elements are ignored.
#include "model/foundation/coding/Coding.h"
#include "model/records/MendedRecord.h"

#include <array>
#include <cmath>

namespace tandrel {

// A finite number: property lists can carry NaN and infinities, which no geometry or timing value
// of a record can use; such a value is `neutral` instead (logged).
inline double decodeFiniteNumber(const Json& tree, double neutral, std::string_view field) {
    return finiteOr(field, Coding<double>::decode(tree), neutral);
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
            // The element's name is made only for the log of a number that is not finite.
            const double number = Coding<double>::decode(tree[i]);
            values[i] =
                std::isfinite(number) ? number : finiteOr("[" + std::to_string(i) + "]", number, values[i]);
        } catch (const CodingError& error) {
            throw CodingError("[" + std::to_string(i) + "]: " + error.what());
        }
    }
    return values;
}

} // namespace tandrel
