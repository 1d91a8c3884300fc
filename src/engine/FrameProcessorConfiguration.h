#pragma once
// What a frame processor's owner (a layer, a player, a slide thumbnail) supplies at each
// processing. Values may come from documents or controllers: the processor checks them before
// they reach the GPU.

#include "engine/FrameProcessorLayout.h"
#include "model/records/GammaCurve.h"
#include "model/records/LayerEnumerations.h"
#include "model/records/ModelEnumerations.h"
#include "model/records/OrientationOptions.h"

#include <optional>

namespace tandrel {

// Which owner processes: chooses the finish of the processing.
enum class FrameProcessorRole {
    player,         // laid over black, cropped to the (reoriented) parent rectangle
    slideThumbnail, // laid over black
    layer,          // left as it is, to be composited
};

struct FrameProcessorSettings {
    FrameProcessorRole role = FrameProcessorRole::layer;
    ImageOrientation orientation = ImageOrientation::up;
    FrameProcessorLayout layout;
    LayerTransparency key = LayerTransparency::normal;
    FillMode fillMode = FillMode::aspectFit;
    BlurType blurType = BlurType::no;
    BlurBorder blurBorder = BlurBorder::stretch;
    // A fraction of the larger side of the target rectangle; none or ≤ 0 means no blur.
    std::optional<double> blurRadius;
    double temperatureShift = 0;
    double tintShift = 0;
    double saturation = 1;
    double brightness = 0;
    double contrast = 1;
    std::optional<double> vibrance;
    GammaCurve gamma;
    // Layers only.
    std::optional<double> opacity;
    LayerBlending outputBlending = LayerBlending::normal;
    // Milliseconds.
    double inputDelay = 0;
    double outputDelay = 0;
};

class FrameProcessorConfiguration {
public:
    virtual ~FrameProcessorConfiguration() = default;
    virtual FrameProcessorSettings processorSettings() const = 0;
};

} // namespace tandrel
