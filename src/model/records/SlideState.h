#pragma once
// The state record of one slide: its name, its base layers (alternatives: each player shows one)
// with their records, and which base layer each player shows. Every field is optional: a
// complete record is a slide's state, a partial one a change.
#include "model/records/IdentifierMap.h"
#include "model/records/LayerState.h"
#include "model/records/SlideMultiVal.h"

#include <optional>
#include <string>

namespace tandrel {

struct SlideState {
    using BaseSelection = SlideMultiVal<std::optional<std::string>>;

    std::optional<std::string> name;
    std::optional<OrderedSet<std::string>> bases;
    std::optional<IdentifierMap<LayerState>> base;
    // Which base layer each player shows. An identifier may point at a layer since deleted; readers
    // then use the first base layer.
    std::optional<BaseSelection> baseSelection;

    static SlideState empty() { return {}; }

    // Merges a later change in place: the name, the layer order and the whole selection are
    // replaced; layer records are merged identifier by identifier and never lost.
    void coalesce(const SlideState& later);
    // Makes `bases` present and drops the layer records it does not list.
    void clean();

    template <class Self, class V> static void describe(Self& self, V& v) {
        v("name", self.name);
        v("bases", self.bases);
        v("base", self.base);
        v("baseSelection", self.baseSelection);
    }
    friend bool operator==(const SlideState&, const SlideState&) = default;
};

// Coded once, in SlideState.cpp.
extern template struct Coding<SlideState>;

} // namespace tandrel
