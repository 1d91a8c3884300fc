#pragma once
// A sink without a device: every few milliseconds of the host clock it takes the samples a device
// would play until its next turn, and lets them go. A listener may look at them.

#include "engine/av/AudioSink.h"
#include "model/foundation/TimerHandle.h"

#include <vector>

namespace tandrel::av {

class NullAudioSink final : public AudioSink {
public:
    explicit NullAudioSink(AudioFormat format = {}) : format_(format) {}

    AudioFormat format() const override { return format_; }
    void start(Pull pull) override;
    void stop() override;

    // Sees each batch of samples taken (main thread).
    std::function<void(const float* samples, std::size_t frames)> listener;

private:
    void schedule();
    void consume();

    AudioFormat format_;
    Pull pull_;
    double startTime_ = 0;
    long long framesTaken_ = 0;
    std::vector<float> buffer_;
    TimerHandle timer_;
};

} // namespace tandrel::av
