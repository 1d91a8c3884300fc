#pragma once
// The state record of one composition: the order of its overlay layers and of its items (slides
// and cue marks), the record of each, and the address players fetch its media from. Every field
// is optional: a complete record is a composition's state, a partial one a change.
#include "model/records/CueData.h"
#include "model/records/CueMarkState.h"
#include "model/records/IdentifierMap.h"
#include "model/records/LayerState.h"
#include "model/records/MendedRecord.h"
#include "model/records/SlideState.h"

#include <optional>
#include <string>

namespace tandrel {

struct CompositionState {
    std::optional<OrderedSet<std::string>> overlays;
    std::optional<OrderedSet<ItemID>> items;
    std::optional<IdentifierMap<LayerState>> overlay;
    std::optional<IdentifierMap<SlideState>> slide;
    // Keyed by the identifier of the mark's cue.
    std::optional<IdentifierMap<CueMarkState>> cueMark;
    std::optional<std::string> mediaBase;

    static CompositionState empty() { return {}; }

    // Merges a later change in place: the two order lists and the media base are replaced as
    // wholes; the child records are merged identifier by identifier and never lost.
    void coalesce(const CompositionState& later);
    // Makes both order lists present and drops the child records they do not name.
    void clean();

    // The composition keys its items by text, so a received items list must name each slide or
    // cue mark once: one text naming two items fails the record.
    void mend();

    template <class Self, class V> static void describe(Self& self, V& v) {
        v("overlays", self.overlays);
        v("items", self.items);
        v("overlay", self.overlay);
        v("slide", self.slide);
        v("cueMark", self.cueMark);
        v("mediaBase", self.mediaBase);
    }
    friend bool operator==(const CompositionState&, const CompositionState&) = default;
};

// Coded once, in CompositionState.cpp.
extern template struct Coding<CompositionState>;

} // namespace tandrel
