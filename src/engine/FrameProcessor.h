#pragma once
// The processing shared by the layer, player and slide-thumbnail sources: an input delay, the key,
// geometry, blur and colour steps, the owner's finish, and an output delay. The owner sets the
// parent rectangle and the measured refresh rate before each processing; the settings come from
// its configuration and are checked before they reach the GPU. Main thread only.

#include "engine/Frame.h"
#include "engine/FrameProcessorConfiguration.h"

#include <deque>
#include <string>

namespace tandrel {

class FrameProcessor {
public:
    enum class Queue { input, output };

    // Delays are held to this many seconds, the longest a controller sets, and a queue to this many
    // entries (1 s at 240 Hz), whatever a document or peer asks for: each entry may hold a full picture.
    static constexpr double maxDelaySeconds = 1;
    static constexpr std::size_t maxDelayEntries = 240;

    // The configuration owns the processor and outlives it.
    explicit FrameProcessor(const FrameProcessorConfiguration& configuration)
        : configuration_(configuration) {}

    Rect parentRect;
    // Frames per second; converts delays from milliseconds to display refreshes.
    double measuredRefreshRate = 0;

    // The frame-delay ring. Every call moves `queue` on by one slot, so a frame leaves n =
    // round(milliseconds / 1000 × refresh rate) calls after it arrived. Growing the delay pads the
    // queue with empty slots; shrinking it drops the surplus at once, returning only the oldest of
    // those frames; without delay the queue is emptied and the incoming frame (or the oldest queued
    // one) is returned.
    std::optional<Frame> delay(std::optional<Frame> frame, double milliseconds, Queue queue);
    // The processing steps for a frame; a frame without an image stays without one. The result
    // keeps the incoming flags and carries the configuration's output blending.
    Frame process(const Frame& frame);
    // One call per display refresh: input delay, processing, output delay.
    std::optional<Frame> run(std::optional<Frame> incoming);

    // The configuration's settings with values outside their domain replaced (orientation outside
    // 1 to 8, numbers that are not finite); a warning is logged when the replacements change.
    FrameProcessorSettings checkedSettings();
    std::size_t queuedEntries(Queue queue) const { return ring(queue).entries.size(); }
    // Whether a delayed frame is still to come out of `queue`: its owner keeps calling while one
    // is, also when nothing new comes in, so that a still picture is not held back for ever.
    bool holdsFrames(Queue queue) const;

private:
    struct DelayRing {
        // Index 0 holds the newest entry; an empty entry records a call on which no frame came.
        std::deque<std::optional<Frame>> entries;
        // What was last said about this ring's delay, so that it is said once, not per refresh.
        std::string warning;
    };

    DelayRing& ring(Queue queue) { return queue == Queue::input ? inputRing_ : outputRing_; }
    const DelayRing& ring(Queue queue) const { return queue == Queue::input ? inputRing_ : outputRing_; }
    std::size_t delayCount(double milliseconds, DelayRing& ring);
    static void warnOnce(std::string& last, const std::string& problems);

    const FrameProcessorConfiguration& configuration_;
    DelayRing outputRing_;
    DelayRing inputRing_;
    std::string settingsWarning_;
};

} // namespace tandrel
