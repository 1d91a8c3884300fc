#pragma once
// Records that repair or refuse what they read: a described record with a `mend()` member is
// decoded field by field and then mended, so values from files and peers that would upset the
// renderer (non-finite numbers, empty grids) are held to their ranges or fail with CodingError.
#include "model/foundation/coding/Coding.h"

#include <cmath>
#include <string>
#include <string_view>

namespace tandrel {

template <class T>
concept MendedRecord = DescribedRecord<T> && requires(T& record) { record.mend(); };

template <MendedRecord T>
struct Coding<T> {
    static Json encode(const T& record) {
        RecordEncoder encoder;
        T::describe(record, encoder);
        return std::move(encoder.tree);
    }
    static T decode(const Json& tree) {
        if (!tree.is_object()) throwTypeMismatch("a keyed record", tree);
        T record{};
        RecordDecoder decoder(tree);
        T::describe(record, decoder);
        record.mend();
        return record;
    }
};

// Throws CodingError naming the field when the value is NaN or infinite.
inline void requireFinite(std::string_view field, double value) {
    if (!std::isfinite(value)) throw CodingError(std::string(field) + ": the number is not finite.");
}

} // namespace tandrel
