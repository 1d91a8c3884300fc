/*
 * Runs a frame through an input delay ring, the processing steps and an output delay ring, once
 * per display refresh. Settings are read from the configuration anew on every call. run passes the
 * delays on unchecked, while process goes through checkedSettings, which swaps out-of-domain
 * values for neutral ones. Each ring and the settings keep their own last warning, so their
 * messages never silence one another.
 */
#include "engine/FrameProcessor.h"

#include "engine/LayerGeometry.h"
#include "engine/LayerProcessing.h"
#include "engine/image/BlendModes.h"
#include "model/foundation/Topic.h"

#include <algorithm>
#include <cmath>

namespace tandrel {

namespace {

// Each overload tells whether all of a layout value's numbers are finite. checkedSettings tests
// only the value that the layout's kind uses.
bool finite(const LayerRect& r) {
    return std::isfinite(r.top) && std::isfinite(r.left) && std::isfinite(r.bottom) && std::isfinite(r.right);
}
bool finite(const PlayerMargin& m) {
    return std::isfinite(m.top) && std::isfinite(m.left) && std::isfinite(m.bottom) && std::isfinite(m.right);
}
bool finite(const LayerPlane& p) {
    auto values = p.values();
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// The GPU computes in single precision: a value must be finite there too.
bool usable(double value) {
    return std::isfinite(value) && std::isfinite(float(value));
}

// Replaces a value that is not usable by `neutral`, noting the setting's name.
void check(double& value, double neutral, const char* name, std::string& problems) {
    if (usable(value))
        return;
    value = neutral;
    problems += std::string(problems.empty() ? "" : ", ") + name;
}
void check(std::optional<double>& value, const char* name, std::string& problems) {
    if (!value || usable(*value))
        return;
    // An emptied optional means the step is off: blurPlan, vibrance and opacity are skipped when
    // the value is absent.
    value.reset();
    problems += std::string(problems.empty() ? "" : ", ") + name;
}

} // namespace

// An unchanged message stays silent and a new one is stored and logged. An empty one only clears
// the memory, so the same problem is logged again when it comes back.
void FrameProcessor::warnOnce(std::string& last, const std::string& problems) {
    if (problems == last)
        return;
    last = problems;
    if (!problems.empty())
        logTopic(Topic::playback, "frame processing:", problems);
}

FrameProcessorSettings FrameProcessor::checkedSettings() {
    FrameProcessorSettings s = configuration_.processorSettings();
    std::string problems;
    if (int(s.orientation) < 1 || int(s.orientation) > 8) {
        problems += "orientation " + std::to_string(int(s.orientation));
        s.orientation = ImageOrientation::up;
    }
    if (!isLayerBlendMode(s.outputBlending)) {
        problems +=
            std::string(problems.empty() ? "" : ", ") + "blend mode " + std::to_string(int(s.outputBlending));
        s.outputBlending = LayerBlending::normal;
    }
    // The setting acts as 0.5 at most, also where it is too large for single precision.
    if (s.blurRadius && *s.blurRadius > 0.5)
        s.blurRadius = 0.5;
    check(s.blurRadius, "blur radius", problems);
    // Each plain setting falls back to the value that leaves the picture unchanged: shifts and
    // brightness 0, saturation and contrast 1.
    check(s.temperatureShift, 0, "temperature", problems);
    check(s.tintShift, 0, "tint", problems);
    check(s.saturation, 1, "saturation", problems);
    check(s.brightness, 0, "brightness", problems);
    check(s.contrast, 1, "contrast", problems);
    check(s.vibrance, "vibrance", problems);
    check(s.opacity, "opacity", problems);
    GammaCurve gamma = s.gamma;
    for (GammaValues* c : {&gamma.master, &gamma.red, &gamma.green, &gamma.blue})
        *c = c->clamped();
    if (!(gamma == s.gamma)) {
        problems += std::string(problems.empty() ? "" : ", ") + "gamma";
        s.gamma = gamma;
    }
    FrameProcessorLayout& layout = s.layout;
    // fillSpace and fillScreen carry no values to test. On failure all three values are reset, but
    // the kind is kept.
    bool badLayout = (layout.kind == FrameProcessorLayout::Kind::rectBox && !finite(layout.box)) ||
                     (layout.kind == FrameProcessorLayout::Kind::marginBox && !finite(layout.margin)) ||
                     (layout.kind == FrameProcessorLayout::Kind::perspective && !finite(layout.plane));
    if (badLayout) {
        problems += std::string(problems.empty() ? "" : ", ") + "layout";
        layout.box = LayerRect::defaultValue();
        layout.margin = PlayerMargin::defaultValue();
        layout.plane = LayerPlane::defaultValue();
    }
    warnOnce(settingsWarning_, problems.empty() ? problems : "replaced " + problems);
    return s;
}

// Converts milliseconds into a count of refresh calls. An unknown or non-positive refresh rate
// makes the rate 0, so frames pass straight through. Example: 50 ms at 60 Hz gives 0.05 × 60 = 3
// calls, and 1500 ms is held at 1 s, giving 60. At 300 Hz, 1 s would give 300 but is capped at
// 240.
std::size_t FrameProcessor::delayCount(double milliseconds, DelayRing& ring) {
    double rate = std::isfinite(measuredRefreshRate) && measuredRefreshRate > 0 ? measuredRefreshRate : 0;
    if (!std::isfinite(milliseconds) || milliseconds < 0) {
        warnOnce(ring.warning, "delay of " + std::to_string(milliseconds) + " ms is no delay; none used");
        return 0;
    }
    double seconds = milliseconds / 1000;
    if (seconds > maxDelaySeconds) {
        warnOnce(ring.warning, "delay of " + std::to_string(milliseconds) + " ms held at " +
                                   std::to_string(int(maxDelaySeconds)) + " s");
        seconds = maxDelaySeconds;
    } else {
        warnOnce(ring.warning, "");
    }
    // Rounds halves away from zero, as the delay count is defined.
    return std::min(std::size_t(std::llround(seconds * rate)), maxDelayEntries);
}

std::optional<Frame> FrameProcessor::delay(std::optional<Frame> frame, double milliseconds, Queue which) {
    DelayRing& r = ring(which);
    auto& queue = r.entries;
    std::size_t n = delayCount(milliseconds, r);
    // Without delay the ring is flushed. When nothing new arrives, the oldest queued frame is
    // searched from the back and returned, so it is not lost; the others are dropped.
    if (n < 1) {
        if (!frame) {
            auto oldest = std::find_if(queue.rbegin(), queue.rend(),
                                       [](const auto& entry) { return entry.has_value(); });
            if (oldest != queue.rend())
                frame = std::move(*oldest);
        }
        queue.clear();
        return frame;
    }
    // The queue is padded to n before the push, so a frame always needs n further calls to leave.
    // Example: with n = 3 and an empty queue, F gives [F, –, –, –] and one empty slot is popped; F
    // comes out on the third call after it arrived.
    while (queue.size() < n)
        queue.emplace_front();
    queue.push_front(std::move(frame));
    std::optional<Frame> result;
    while (queue.size() > n) {
        if (!result && queue.back())
            result = std::move(queue.back());
        queue.pop_back();
    }
    return result;
}

bool FrameProcessor::holdsFrames(Queue queue) const {
    const auto& entries = ring(queue).entries;
    return std::any_of(entries.begin(), entries.end(), [](const auto& entry) { return entry.has_value(); });
}

Frame FrameProcessor::process(const Frame& frame) {
    FrameProcessorSettings s = checkedSettings();
    Frame out = frame;
    out.blending = s.outputBlending;
    if (!frame.image)
        return out;
    ImageRecipe image = applyKey(*frame.image, s.key);
    image = applyGeometry(image, s, parentRect);
    image = applyBlur(image, s, parentRect);
    image = applyColor(image, s);
    switch (s.role) {
    case FrameProcessorRole::player: {
        // The crop keeps the parent's origin with its sides exchanged for quarter turns. Example:
        // a 1920 × 1080 parent with orientation right crops to 1080 × 1920.
        bool quarter = isQuarterTurn(s.orientation);
        Rect shown{parentRect.x, parentRect.y, quarter ? parentRect.height : parentRect.width,
                   quarter ? parentRect.width : parentRect.height};
        image = image.composited(ImageRecipe::constantColor(Color::black())).cropped(shown);
        break;
    }
    case FrameProcessorRole::slideThumbnail:
        image = image.composited(ImageRecipe::constantColor(Color::black()));
        break;
    case FrameProcessorRole::layer:
        // Left as a recipe: the compositing pass samples the source through the placement and
        // applies the key and colour steps itself; only blurs are drawn in passes of their own.
        break;
    }
    out.image = image;
    return out;
}

// Only frames that leave the input ring are processed, so they use the settings in force when they
// come out. The output ring is moved on even when nothing left the input ring.
std::optional<Frame> FrameProcessor::run(std::optional<Frame> incoming) {
    FrameProcessorSettings s = configuration_.processorSettings();
    std::optional<Frame> delayed = delay(std::move(incoming), s.inputDelay, Queue::input);
    if (delayed)
        delayed = process(*delayed);
    return delay(std::move(delayed), s.outputDelay, Queue::output);
}

} // namespace tandrel
