#pragma once
// The coded form of FallbackRawDefault, for the files that build or read trees.
#include "model/foundation/coding/Coding.h"
#include "model/records/FallbackRawDefault.h"

namespace tandrel {

template <CodedEnum T> struct Coding<FallbackRawDefault<T>> {
    using Raw = typename FallbackRawDefault<T>::Raw;
    static Json encode(const FallbackRawDefault<T>& value) { return value.rawValue(); }
    static FallbackRawDefault<T> decode(const Json& tree) {
        return FallbackRawDefault<T>::fromRaw(Coding<Raw>::decode(tree));
    }
};

} // namespace tandrel
