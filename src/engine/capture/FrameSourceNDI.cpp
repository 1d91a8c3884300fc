/*
 * Drives one NDI receiver for a layer. Each refresh, aquireNextFrame or advance asks the receiver
 * for its current frame, and tookFrame decides whether the time code moved since the last one. A
 * repeated nonzero time code counts as a stall. Once the reconnect interval plus this source's
 * scatter has passed on the clock since the last new frame, reconnect replaces the receiver.
 * lastCaptureHostTime_ keeps a refresh from taking two frames, and showsPlaceholder_ makes an
 * unusable capture hand out the placeholder only once in a row.
 */
#include "engine/capture/FrameSourceNDI.h"

#include "engine/capture/LivePlaceholder.h"
#include "model/foundation/HostClock.h"

#include <random>

namespace tandrel {

namespace {

double monotonicNow() {
    return std::chrono::duration<double>(hostClock().now()).count();
}

} // namespace

FrameSourceNDI::FrameSourceNDI(Params params, Environment environment)
    : params_(std::move(params)), environment_(std::move(environment)) {
    lastCapturedClockTime_ = monotonicNow();
    stallingDelay = 1.0;
    startReceiver();
}

void FrameSourceNDI::startReceiver() {
    receiver_ = std::make_unique<NdiReceiver>(environment_.receiverName,
                                              environment_.backend ? *environment_.backend : ndi::backend());
    receiver_->setVolume(volume());
    receiver_->start(params_.stream, params_.lowBandwidth);
}

// Each source draws its own value, so sources that stall at the same moment reopen at different
// moments.
double FrameSourceNDI::scatter() {
    if (!scatter_) {
        std::random_device seed;
        std::mt19937 generator(seed());
        scatter_ = std::uniform_real_distribution<double>(0, maximumScatter)(generator);
    }
    return *scatter_;
}

void FrameSourceNDI::reconnect() {
    // The old picture goes first, and the old receiver is stopped before its replacement starts.
    // The clock then restarts, so a stream that stays stalled waits a full interval plus scatter
    // again before the next reopening.
    clearCurrentFrame();
    receiver_->stop();
    // The same name as at the start: the stream's sender sees one receiver throughout.
    startReceiver();
    lastCapturedClockTime_ = monotonicNow();
}

void FrameSourceNDI::setVolume(float volume) {
    FrameSource::setVolume(volume);
    receiver_->setVolume(volume);
}

std::optional<double> FrameSourceNDI::currentTime() const {
    // -1 means no frame was taken yet. Time codes count 100 ns units, so 25,000,000 gives 2.5 s.
    if (lastCapturedTimeCode_ < 0)
        return std::nullopt;
    return double(lastCapturedTimeCode_) / ndi::timeCodeUnitsPerSecond;
}

bool FrameSourceNDI::tookFrame(std::int64_t timeCode, double hostTime) {
    // A zero time code is never taken as a stall. Example: with an interval of 10 s, a scatter of
    // 1.5 s and the last new frame at 100 s, the first repeat seen at or after 111.5 s reopens the
    // stream. A repeat never yields a frame.
    if (timeCode != 0 && timeCode == lastCapturedTimeCode_) {
        const std::optional<double> interval =
            environment_.reconnectInterval ? environment_.reconnectInterval() : std::nullopt;
        if (interval && lastCapturedClockTime_ + *interval + scatter() <= monotonicNow())
            reconnect();
        return false;
    }
    lastCaptureHostTime_ = hostTime;
    lastCapturedTimeCode_ = timeCode;
    lastCapturedClockTime_ = monotonicNow();
    return true;
}

std::optional<Frame> FrameSourceNDI::aquireNextFrame(double hostTime) {
    // Once advance or an earlier call has taken this refresh's frame, a second call for the same
    // host time gives nothing.
    if (hostTime == lastCaptureHostTime_)
        return std::nullopt;
    NdiReceiver::Capture capture = receiver_->captureNewFrame();
    if (capture.unusable) {
        if (showsPlaceholder_)
            return std::nullopt;
        showsPlaceholder_ = true;
        return livePlaceholder();
    }
    if (!capture.picture || !tookFrame(capture.timeCode, hostTime))
        return std::nullopt;
    showsPlaceholder_ = false;
    Frame frame;
    frame.image = ImageRecipe::video(std::move(capture.picture));
    return frame;
}

void FrameSourceNDI::advance(double hostTime) {
    if (hostTime == lastCaptureHostTime_)
        return;
    std::int64_t timeCode = 0;
    // Keeps the time-code bookkeeping and stall detection running without building a picture.
    if (receiver_->ignoreNewFrame(timeCode))
        tookFrame(timeCode, hostTime);
}

} // namespace tandrel
