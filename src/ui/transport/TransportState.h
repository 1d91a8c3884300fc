#pragma once
// Everything the transport bar shows, computed from the selected layers, the selected player and
// the preview's media time; the bar's widgets only apply it.
#include <optional>
#include <string>

namespace tandrel {

struct TransportState {
    // The direction buttons: on while every selected layer plays that way.
    bool playOn = false;
    bool pauseOn = false;
    bool playBackwardOn = false;
    // The player holds its picture: the direction buttons are tinted.
    bool playerHolds = false;
    // Symbols that follow the first layer's direction.
    std::string rewindSymbol;
    std::string atEndRewindSymbol;
    std::string atEndKeepRunningSymbol;

    // The scrubber over the trimmed media; the drawn bar over the whole media.
    bool hasSource = false; // the transport controls are enabled and shown
    double scrubberMaximum = 0;
    double scrubberValue = 0;
    // None keeps the bar's last drawn range.
    std::optional<double> visibleMinimum;
    std::optional<double> visibleMaximum;
    bool volumeEnabled = false;
    std::optional<double> currentTime;
    std::optional<double> totalTime;

    std::string playerName;
    std::string layerName;

    // The first layer's playback settings.
    double speed = 1;
    double volume = 1;
    int atEndTag = 0;
    bool goNextSlideShown = false;
    int whenHiddenTag = 0;
    bool whenHiddenShown = true;
    bool inPointSet = true;
    bool outPointSet = true;
};

} // namespace tandrel
