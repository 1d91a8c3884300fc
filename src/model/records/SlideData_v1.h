#pragma once
// The version-1 slide: one flat record naming one piece of media. Old documents and some
// networked players still carry it, grouped into tracks; `upgraded()` turns it into a slide of
// the current form with at most one base layer.
#include "model/records/FallbackRawDefault.h"
#include "model/records/LayerEnumerations.h"
#include "model/records/MendedRecord.h"

#include <optional>
#include <string>

namespace tandrel {

struct SlideState;

struct SlideData_v1 {
    // A kind this version does not know is kept and written back as it was read.
    FallbackRawDefault<LayerKind> _kind;
    std::string identifier;
    std::string name;
    std::optional<std::string> trackID;
    std::optional<std::string> mediaIdentifier;
    std::optional<std::string> scalingMode;
    bool loop = false;
    std::optional<bool> proximityBlackout;
    std::optional<double> inTimeTrim;
    std::optional<double> outTimeTrim;
    std::optional<bool> keepStreamAlive;

    LayerKind kind() const { return _kind.wrappedValue(); }

    // The slide of the current form: named as this one, with the single base layer
    // "<identifier>~L" unless the kind is blank (or unknown).
    SlideState upgraded() const;

    // Trim times from outside that are not finite are dropped (logged).
    void mend() {
        mendFinite("inTimeTrim", inTimeTrim);
        mendFinite("outTimeTrim", outTimeTrim);
    }

    template <class Self, class V> static void describe(Self& self, V& v) {
        v("kind", self._kind);
        v("identifier", self.identifier);
        v("name", self.name);
        v("trackID", self.trackID);
        v("mediaIdentifier", self.mediaIdentifier);
        v("scalingMode", self.scalingMode);
        v("loop", self.loop);
        v("proximityBlackout", self.proximityBlackout);
        v("inTimeTrim", self.inTimeTrim);
        v("outTimeTrim", self.outTimeTrim);
        v("keepStreamAlive", self.keepStreamAlive);
    }
    friend bool operator==(const SlideData_v1&, const SlideData_v1&) = default;
};

// Coded once, in SlideData_v1.cpp.
extern template struct Coding<SlideData_v1>;

} // namespace tandrel
