#pragma once
// A screen's display settings fully resolved, nothing left to inherit. The controller builds it
// from a player entry's effective settings, a player from the state it receives; playback, frame
// sources and the renderer read their settings from it. Process-local, hence no coded form.
#include "model/records/GammaCurve.h"
#include "model/records/LayerPlane.h"
#include "model/records/ModelEnumerations.h"
#include "model/records/PlayerMargin.h"
#include "model/records/ScreenLayoutEnumerations.h"
#include "model/records/SliceGrid.h"

#include <cstdint>
#include <optional>

namespace tandrel {

struct PlayerInfo {
    std::uint32_t orientation = 1; // image orientation, 1 = up
    GammaCurve curve;
    FillMode fillMode = FillMode::aspectFit;
    CanvasLayout layout = CanvasLayout::fillScreen;
    PlayerMargin margins;
    LayerPlane plane;
    ScreenSlicing slice = ScreenSlicing::no;
    SliceGrid sliceGrid;
    std::optional<std::int64_t> sliceGridPos;
    double temperatureShift = 0;
    double tintShift = 0;
    double saturation = 1;
    double brightness = 0;
    double contrast = 1;
    double vibrance = 0;
    std::int64_t videoDelay = 0; // milliseconds
    BlurType blurType = BlurType::no;
    BlurBorder blurBorder = BlurBorder::stretch;
    double blurRadius = 0;

    static const PlayerInfo& defaultValue() {
        static const PlayerInfo& value = *new PlayerInfo;
        return value;
    }

    // Field by field in declaration order; consumers rebuild their output only on a difference.
    friend bool operator==(const PlayerInfo&, const PlayerInfo&) = default;
};

} // namespace tandrel
