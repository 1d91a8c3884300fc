#pragma once
// The legacy form of a group's composition: a gamma curve and tracks of flat version-1 slides.
// Old documents, some networked players and the gateway's screen records still carry it; every
// reader converts it with `makeContents()`.
#include "model/records/CompositionData.h"
#include "model/records/CompositionState.h"
#include "model/records/SlideTrackData.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tandrel {

struct CompositionFileData {
    std::int64_t formatVersion = 0;
    CompositionData composition;
    std::optional<std::vector<SlideTrackData>> tracks;

    // All tracks' slides in track order and then slide order, upgraded; an identifier that
    // repeats keeps its first position and the state of its last occurrence.
    CompositionState makeContents() const;

    template <class Self, class V> static void describe(Self& self, V& v) {
        v("formatVersion", self.formatVersion);
        v("composition", self.composition);
        v("tracks", self.tracks);
    }
    friend bool operator==(const CompositionFileData&, const CompositionFileData&) = default;
};

// Coded once, in CompositionFileData.cpp.
extern template struct Coding<CompositionFileData>;

} // namespace tandrel
