#pragma once
// The payload of a scan: where the scanning controller serves its media.
#include "model/foundation/coding/CodingDeclarations.h"

#include <optional>
#include <string>

namespace tandrel {

struct GScanInfo {
    std::optional<std::string> lorvaneSource; // absolute URL of the media server base

    template <class Self, class V> static void describe(Self& self, V& v) {
        v("lorvaneSource", self.lorvaneSource);
    }
};

// Coded once, in GScanInfo.cpp.
extern template struct Coding<GScanInfo>;

} // namespace tandrel
