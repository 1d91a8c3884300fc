#pragma once

// The document window's preview as a player item drives it: the playback engine's manager for the
// item implements it and attaches itself to the item while it shows it.

#include "model/records/ModelEnumerations.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tandrel {

class PreviewPlayback {
public:
    virtual ~PreviewPlayback() = default;

    virtual void setCurrentTrack(SpecialTrack track) = 0;
    // `slideNumber` counts from 1.
    virtual void goToSlide(std::optional<std::int64_t> slideNumber, std::optional<double> seek) = 0;
    // Restarts the overlay layer with that identifier at `seek`; nothing when none is shown.
    virtual void restartOverlayLayer(const std::string& identifier, double seek) = 0;
};

} // namespace tandrel
