#pragma once
// A version-1 track: a named flat list of legacy slides, the form of what a screen plays for
// players that do not take composition states.
#include "model/records/SlideData_v1.h"

#include <string>
#include <vector>

namespace tandrel {

struct SlideTrackData {
    std::string identifier;
    std::string name;
    std::vector<SlideData_v1> slides;

    template <class Self, class V> static void describe(Self& self, V& v) {
        v("identifier", self.identifier);
        v("name", self.name);
        v("slides", self.slides);
    }
    friend bool operator==(const SlideTrackData&, const SlideTrackData&) = default;
};

// Coded once, in SlideTrackData.cpp.
extern template struct Coding<SlideTrackData>;

} // namespace tandrel
