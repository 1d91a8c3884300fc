#pragma once
// A player of this machine as the playback server drives it: what it reports about itself, and
// the received states it applies. The playback manager of a full-screen view or of a headless
// output implements it. Main thread only.
#include "model/records/GScreenInfo.h"
#include "model/records/GScreenState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tandrel {

// The output that shows a player, as the status page and the screen report describe it.
struct PlayerDisplayFacts {
    double measuredRefreshRate = 0;                     // hertz; 0 until measured
    std::optional<std::vector<std::int64_t>> pixelSize; // [width, height]; none when a side is 0
    std::optional<std::string> renderStack;
};

class LocalPlayer {
public:
    virtual ~LocalPlayer() = default;

    // 0 for the first local player.
    virtual int tag() const = 0;
    // The report's playback part: name, gamma, mute, track, slide (from 0), playing, loading and
    // load failures, and what the display shows (rate, size, rendering stack). The playback server
    // adds the node's part (sequencing, profile, versions, battery, ...).
    virtual GScreenInfo playbackReport() const = 0;
    // None while no output shows the player.
    virtual std::optional<PlayerDisplayFacts> display() const = 0;
    // Applies an accepted state; fields it leaves unset change nothing.
    virtual void applyRemoteState(GScreenState state) = 0;
    // Back to an empty composition with no slide.
    virtual void resetPlayback() = 0;
};

} // namespace tandrel
