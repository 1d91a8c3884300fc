#pragma once
// The composition part of the legacy composition file record: a composition-wide gamma curve.
#include "model/records/GammaCurve.h"

namespace tandrel {

struct CompositionData {
    GammaCurve gamma;

    template <class Self, class V> static void describe(Self& self, V& v) { v("gamma", self.gamma); }
    friend bool operator==(const CompositionData&, const CompositionData&) = default;
};

// Coded once, in CompositionData.cpp.
extern template struct Coding<CompositionData>;

} // namespace tandrel
