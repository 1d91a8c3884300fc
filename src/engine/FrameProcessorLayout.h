#pragma once
// How a frame processor lays its picture out in its parent rectangle.

#include "model/records/LayerPlane.h"
#include "model/records/LayerRect.h"
#include "model/records/PlayerMargin.h"

namespace tandrel {

struct FrameProcessorLayout {
    enum class Kind {
        rectBox,     // fitted into a layer box
        marginBox,   // the full canvas inside margins; only reoriented
        perspective, // mapped onto a four-corner plane
        fillSpace,   // fitted into the whole parent rectangle
        fillScreen,  // the full canvas; only reoriented
    };

    Kind kind = Kind::fillSpace;
    LayerRect box;       // rectBox
    PlayerMargin margin; // marginBox
    LayerPlane plane;    // perspective

    static FrameProcessorLayout rectBox(const LayerRect& box) { return {Kind::rectBox, box, {}, {}}; }
    static FrameProcessorLayout marginBox(const PlayerMargin& margin) {
        return {Kind::marginBox, {}, margin, {}};
    }
    static FrameProcessorLayout perspective(const LayerPlane& plane) {
        return {Kind::perspective, {}, {}, plane};
    }
    static FrameProcessorLayout fillSpace() { return {}; }
    static FrameProcessorLayout fillScreen() { return {Kind::fillScreen, {}, {}, {}}; }

    // The case and its own value.
    friend bool operator==(const FrameProcessorLayout& a, const FrameProcessorLayout& b) {
        if (a.kind != b.kind)
            return false;
        switch (a.kind) {
        case Kind::rectBox:
            return a.box == b.box;
        case Kind::marginBox:
            return a.margin == b.margin;
        case Kind::perspective:
            return a.plane == b.plane;
        default:
            return true;
        }
    }
};

} // namespace tandrel
