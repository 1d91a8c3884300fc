/*
 * Turns a DiagnosticInputs snapshot into the overlay's lines: each switch that is on adds its line
 * or lines in a fixed order, built by helpers that format a layer's time code, the player clock, a
 * slide and the state's suffix. frameSourceDescription() is also used when the inputs are
 * gathered.
 */
#include "runtime/DiagnosticText.h"

#include <cmath>
#include <cstdio>

namespace tandrel {

namespace {

// Printed in place of a time code when a layer source has no current time.
constexpr std::string_view missingTime = "\u00B7\u00B7 \u00B7\u00B7 \u00B7\u00B7 \u00B7\u00B7\u00B7";

// An unset switch counts as off.
bool on(const std::optional<bool>& value) {
    return value.value_or(false);
}

// The first `count` characters (code points) of UTF-8 text, never cutting a sequence.
std::string firstCharacters(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t taken = 0; end < text.size() && taken < count; ++taken) {
        ++end;
        // Bytes of the form 10xxxxxx continue a sequence; e.g. "é" is two bytes, so a count of 1
        // keeps both.
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
    }
    return std::string(text.substr(0, end));
}

std::string rateSymbol(double rate) {
    if (rate > 0)
        return "\u25B6";
    if (rate < 0)
        return "\u25C0";
    return "\u25A0"; // also for a rate that is not a number
}

std::string layerLine(const DiagnosticLayerSource& source) {
    std::string time = source.currentTime ? formatTimeCode(*source.currentTime) : std::string(missingTime);
    // The identifier and name are cut to 15 characters each.
    return rateSymbol(source.rate) + " " + time + " " + firstCharacters(source.layerIdentifier, 15) + " \"" +
           firstCharacters(source.layerName, 15) + "\" " + source.sourceDescription;
}

std::string clockLine(double host, const std::optional<DiagnosticClock>& clock) {
    std::string text = "\u2509 ";
    // Without a media clock both times are the host time.
    if (!clock)
        return text + formatTimeCode(host) + " [" + formatTimeCode(host) + "]";
    double d = clock->targetDiff;
    char delta[48];
    std::snprintf(delta, sizeof delta, "%+.3f", d - clock->initialTargetDiff);
    // With a clock the first time is host plus diff; the brackets show host and the diff's size,
    // its sign given as " - " or " + " because formatTimeCode drops it. Example: host 10, diff
    // -0.5, initial -0.2 gives 00:00:09.500 [00:00:10.000 - 00:00:00.500] Δ-0.300.
    return text + formatTimeCode(host + d) + " [" + formatTimeCode(host) + (d < 0 ? " - " : " + ") +
           formatTimeCode(d) + "] \u0394" + delta;
}

std::string slideLine(std::string_view title, const std::optional<DiagnosticSlide>& slide) {
    // Without a slide the line shows an empty identifier and empty quotes.
    std::string identifier = slide ? slide->identifier : "";
    std::string name = slide ? slide->name : "";
    return std::string(title) + identifier + " \"" + name + "\"";
}

std::string stateSuffix(const DiagnosticInputs& inputs) {
    std::string suffix = inputs.mute ? " [MUTE]" : "";
    // A waiting reason wins over a failed preroll, which wins over a finished one; [MUTE] comes
    // before any of them.
    if (inputs.waitingReason)
        suffix += " " + *inputs.waitingReason;
    else if (inputs.mediaPrerollFailed)
        suffix += " [preroll failed]";
    else if (inputs.mediaPrerolled)
        suffix += " [prerolled]";
    return suffix;
}

} // namespace

std::string formatTimeCode(double seconds) {
    double t = std::fabs(seconds);
    // t × 1000 is the largest of the values converted below; 2^63 is the first that does not fit.
    if (!std::isfinite(t) || t * 1000 >= 9223372036854775808.0)
        return "*";
    // Example: 3725.5 s gives 01:02:05.500; each field truncates.
    auto hours = static_cast<long long>(t / 3600);
    auto minutes = static_cast<long long>(t / 60) % 60;
    auto secs = static_cast<long long>(t) % 60;
    auto millis = static_cast<long long>(t * 1000) % 1000;
    char text[64];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", hours, minutes, secs, millis);
    return text;
}

std::string frameSourceDescription(std::string_view className, const void* address) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", address);
    std::string pointer = text;
    // The form of %p is left to the C library and may lack the 0x prefix, which is added when
    // missing.
    if (pointer.rfind("0x", 0) != 0)
        pointer = "0x" + pointer;
    return "<" + std::string(className) + ": " + pointer + ">";
}

std::string diagnosticText(const DiagnosticInputs& inputs) {
    if (!inputs.switches)
        return "";
    const PlaybackDiagnosticOverlay& switches = *inputs.switches;

    std::string strip;
    int missed = 0;
    // Bit 0, the latest refresh, becomes the leftmost character: '-' for a presented frame, a
    // space for a missed one, with the misses counted.
    for (int i = 0; i < 64; ++i) {
        bool presented = (inputs.vsyncRefreshes >> i) & 1U;
        strip += presented ? '-' : ' ';
        missed += presented ? 0 : 1;
    }

    std::vector<std::string> lines;
    if (on(switches.playbackState))
        lines.push_back(
            "\u2022 State: " + (inputs.frozen ? std::string("frozen") : inputs.playbackStateName) +
            stateSuffix(inputs));
    if (on(switches.timeCode)) {
        for (const auto& overlay : inputs.overlays)
            lines.push_back(layerLine(overlay));
        if (inputs.slideQueue)
            lines.push_back(layerLine(*inputs.slideQueue));
        // The clock line follows the layer lines and appears only with the time-code switch.
        lines.push_back(clockLine(inputs.hostTime, inputs.mediaClock));
    }
    if (on(switches.currentTrack))
        lines.push_back("\u2022 Current Track: " + std::string(rawValue(inputs.currentTrack)));
    if (on(switches.currentSlide))
        lines.push_back(slideLine("\u2022 Current Slide: ", inputs.currentSlide));
    if (on(switches.nextSlideInQueue))
        lines.push_back(slideLine("\u2022 Next in Queue: ", inputs.nextSlide));
    if (on(switches.vsyncRefresh)) {
        std::string line = "\u2022 V-Sync Refresh: " + strip + " (" + std::to_string(missed) + ")";
        // The delayed-frame count is shown only when positive.
        if (inputs.delayedOutputFrames > 0)
            line += " D:" + std::to_string(inputs.delayedOutputFrames);
        lines.push_back(line);
    }

    std::string text;
    // The lines are joined without a trailing newline; no lines on gives an empty text.
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i == 0 ? "" : "\n") + lines[i];
    return text;
}

} // namespace tandrel
