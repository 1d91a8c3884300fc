#pragma once
// The payload of a subscription a controller sends to one player: the playback settings it
// pushes, its host-clock time and where its media are.
#include "model/records/MendedRecord.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tandrel {

// Which lines the player's diagnostic overlay shows.
struct PlaybackDiagnosticOverlay {
    std::optional<bool> playbackState;
    std::optional<bool> timeCode;
    std::optional<bool> currentTrack;
    std::optional<bool> currentSlide;
    std::optional<bool> nextSlideInQueue;
    std::optional<bool> vsyncRefresh;
    std::optional<bool> layoutBoxes;

    template <class Self, class V> static void describe(Self& self, V& v) {
        v("playbackState", self.playbackState);
        v("timeCode", self.timeCode);
        v("currentTrack", self.currentTrack);
        v("currentSlide", self.currentSlide);
        v("nextSlideInQueue", self.nextSlideInQueue);
        v("vsyncRefresh", self.vsyncRefresh);
        v("layoutBoxes", self.layoutBoxes);
    }
};

struct PlaybackDefaults {
    std::optional<std::int64_t> timeout;      // file-transfer time-out, seconds; below 1: none
    std::optional<std::int64_t> retry;        // file-transfer retries
    std::optional<std::int64_t> ndiReconnect; // seconds; below 2: no reconnecting
    std::optional<PlaybackDiagnosticOverlay> diagnosticOverlay;

    template <class Self, class V> static void describe(Self& self, V& v) {
        v("timeout", self.timeout);
        v("retry", self.retry);
        v("ndiReconnect", self.ndiReconnect);
        v("diagnosticOverlay", self.diagnosticOverlay);
    }
};

struct GSubInfo {
    std::optional<PlaybackDefaults> defaults;
    std::optional<double> mediaTime;      // sender's host time in seconds
    std::optional<std::string> mediaBase; // "http:///media/": the receiver fills in the host

    // The media time feeds the player's media clock: it must be finite.
    void mend() { mendNonFiniteNumbers(*this); }

    template <class Self, class V> static void describe(Self& self, V& v) {
        v("defaults", self.defaults);
        v("mediaTime", self.mediaTime);
        v("mediaBase", self.mediaBase);
    }
};

// Coded once, in GSubInfo.cpp.
extern template struct Coding<PlaybackDiagnosticOverlay>;
extern template struct Coding<PlaybackDefaults>;
extern template struct Coding<GSubInfo>;

} // namespace tandrel
