#pragma once
// A layer's NDI stream. Each display refresh takes the receiver's current frame when its time
// code moved on; a stream whose time code stops moving keeps its last picture and is opened anew
// once the reconnect interval plus a per-source random delay has passed since its last new frame.
// A frame that cannot be shown (no size, sizes beyond its buffer, another pixel format) shows
// the grey placeholder until the stream sends a good one. Main thread only.

#include "engine/FrameSource.h"
#include "engine/capture/NdiReceiver.h"

#include <functional>
#include <optional>
#include <string>

namespace tandrel {

class FrameSourceNDI final : public FrameSource {
public:
    struct Params {
        std::string stream;
        bool lowBandwidth = false;
    };
    struct Environment {
        // Announced on the network by every receiver of the source.
        std::string receiverName;
        // Seconds; none: a stalled stream is never opened anew.
        std::function<std::optional<double>()> reconnectInterval;
        ndi::NdiBackend* backend = nullptr; // none: the installed backend
    };
    // The random delay is below this.
    static constexpr double maximumScatter = 4;

    FrameSourceNDI(Params params, Environment environment);

    const Params& params() const { return params_; }
    const NdiReceiver& receiver() const { return *receiver_; }
    // Drawn on first use in [0, maximumScatter) and kept for the life of the source.
    double scatter();
    // Stops the receiver and opens the stream with a new one.
    void reconnect();

    void setVolume(float volume) override;
    std::optional<double> currentTime() const override;
    void advance(double hostTime) override;

protected:
    std::optional<Frame> aquireNextFrame(double hostTime) override;

private:
    // Bookkeeping of a captured frame; false when the stream did not move.
    bool tookFrame(std::int64_t timeCode, double hostTime);
    void startReceiver();

    Params params_;
    Environment environment_;
    std::unique_ptr<NdiReceiver> receiver_;
    std::int64_t lastCapturedTimeCode_ = -1;
    double lastCapturedClockTime_ = 0;
    double lastCaptureHostTime_ = 0;
    std::optional<double> scatter_;
    bool showsPlaceholder_ = false;
};

} // namespace tandrel
