#pragma once
// The state record of a cue mark: only its name, which follows the name of its cue.
#include "model/foundation/coding/CodingDeclarations.h"

#include <optional>
#include <string>

namespace tandrel {

struct CueMarkState {
    std::optional<std::string> name;

    static CueMarkState empty() { return {}; }
    // A present name replaces; an absent one changes nothing.
    void coalesce(const CueMarkState& later) {
        if (later.name)
            name = later.name;
    }
    // Nothing to normalise.
    void clean() {}

    template <class Self, class V> static void describe(Self& self, V& v) { v("name", self.name); }
    friend bool operator==(const CueMarkState&, const CueMarkState&) = default;
};

// Coded once, in CueMarkState.cpp.
extern template struct Coding<CueMarkState>;

} // namespace tandrel
