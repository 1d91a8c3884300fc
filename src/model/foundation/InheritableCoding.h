#pragma once
// The coded form of Inheritable, for the files that build or read trees.
#include "model/foundation/Inheritable.h"
#include "model/foundation/coding/Coding.h"

namespace tandrel {

// One raw value. Reading it, both the inherit value and a value that names no case inherit: a
// newer peer's case must not turn into some other case here.
template <class E> struct Coding<Inheritable<E>> {
    using Raw = typename Inheritable<E>::Raw;
    static constexpr bool textual = std::is_same_v<Raw, std::string_view>;

    static Json encode(const Inheritable<E>& setting) {
        if constexpr (textual)
            return std::string(setting.rawValue());
        else
            return setting.rawValue();
    }
    static Inheritable<E> decode(const Json& tree) {
        if constexpr (textual) {
            std::string raw = Coding<std::string>::decode(tree);
            return Inheritable<E>::fromRawValue(raw).value_or(Inheritable<E>{});
        } else {
            return Inheritable<E>::fromRawValue(Coding<Raw>::decode(tree)).value_or(Inheritable<E>{});
        }
    }
};

} // namespace tandrel
