#pragma once
// The diagnostic overlay of the full-screen view: playback state, each layer's and the player
// clock's time codes, current track, current and next slide, and a strip of the last 64 display
// refreshes. Made from a snapshot the view already has, so rebuilding it every presented frame
// touches neither files nor the network.
#include "model/records/GSubInfo.h"
#include "model/records/ModelEnumerations.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel {

// One layer source's time-code line.
struct DiagnosticLayerSource {
    double rate = 0;
    std::optional<double> currentTime; // of the layer's media source; none prints a placeholder
    std::string layerIdentifier;       // empty without a layer
    std::string layerName;             // empty without a layer or name
    std::string sourceDescription;     // see frameSourceDescription()
};

struct DiagnosticSlide {
    std::string identifier;
    std::string name;
};

struct DiagnosticClock {
    double targetDiff = 0;
    double initialTargetDiff = 0;
};

struct DiagnosticInputs {
    // The controller's switches when it pushed them, else the local ones; none: no text at all.
    std::optional<PlaybackDiagnosticOverlay> switches;
    bool frozen = false;
    bool mute = false;
    std::string playbackStateName; // "expecting", "playing" or "stalled"
    std::optional<std::string> waitingReason;
    bool mediaPrerolled = false;
    bool mediaPrerollFailed = false;
    std::vector<DiagnosticLayerSource> overlays; // in their order
    std::optional<DiagnosticLayerSource> slideQueue;
    double hostTime = 0; // seconds of the host clock
    std::optional<DiagnosticClock> mediaClock;
    SpecialTrack currentTrack = SpecialTrack::playback;
    std::optional<DiagnosticSlide> currentSlide;
    std::optional<DiagnosticSlide> nextSlide;
    std::uint64_t vsyncRefreshes = 0; // bit i set: refresh i ago presented a new frame
    int delayedOutputFrames = 0;
};

// "hh:mm:ss.mmm" of |seconds|, hours unbounded; "*" when not finite or too large.
std::string formatTimeCode(double seconds);

// "<Class: 0x…>": a frame source named by its class and its address.
std::string frameSourceDescription(std::string_view className, const void* address);

// The lines joined with "\n"; empty when there are no switches or none is on.
std::string diagnosticText(const DiagnosticInputs& inputs);

} // namespace tandrel
