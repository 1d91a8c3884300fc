/*
 * Carries the frame sync's sound to an audio sink. The sink's callback calls fill, which steps
 * through pending_ at the ratio of 48 kHz to the sink's rate and calls pullBlock whenever less
 * than one stereo frame is left. pullBlock turns a planar block into interleaved stereo. tearDown
 * stops the sink before the instances are released, because the callback reads both.
 */
#include "engine/capture/NdiAudioPlayer.h"

#include <algorithm>

namespace tandrel {

NdiAudioPlayer::NdiAudioPlayer(std::shared_ptr<NdiInstances> instances)
    : instances_(std::move(instances)), sink_(av::makeAudioSink()) {
    format_ = sink_->format();
    // The callback captures this, which is why the destructor stops the sink.
    sink_->start([this](float* samples, std::size_t frames, double) { fill(samples, frames); });
}

void NdiAudioPlayer::tearDown() {
    // sink_ is null after an earlier tearDown, so a second call does nothing.
    if (sink_)
        sink_->stop();
    sink_.reset();
    instances_.reset();
}

void NdiAudioPlayer::pullBlock() {
    ndi::AudioFrame frame;
    ndi::FrameSync& sync = instances_->frameSync();
    sync.captureAudio(frame, sampleRate, channels, blockSamples);
    const int planes = std::min(frame.channels, channels);
    for (int i = 0; i < frame.samples; ++i)
        for (int channel = 0; channel < channels; ++channel) {
            // A mono frame plays on both sides.
            const int plane = planes == 0 ? -1 : std::min(channel, planes - 1);
            const auto* base = reinterpret_cast<const std::uint8_t*>(frame.data);
            pending_.push_back(
                plane < 0 || !frame.data
                    ? 0.0f
                    : reinterpret_cast<const float*>(base + std::size_t(plane) * frame.channelStride)[i]);
        }
    sync.freeAudio(frame);
}

void NdiAudioPlayer::fill(float* samples, std::size_t frames) {
    // Nearest-sample resampling without interpolation. For a 44.1 kHz sink the step is 48000 /
    // 44100 ≈ 1.088, so some source frames are skipped; for 96 kHz it is 0.5, and each source
    // frame plays twice. The max keeps a zero rate from dividing by zero.
    const double step = double(sampleRate) / std::max(format_.sampleRate, 1);
    for (std::size_t i = 0; i < frames; ++i) {
        while (position_ >= 1 && pending_.size() >= channels) {
            pending_.erase(pending_.begin(), pending_.begin() + channels);
            position_ -= 1;
        }
        if (pending_.size() < channels)
            pullBlock();
        const bool silent = pending_.size() < channels; // the frame sync gave nothing
        for (int channel = 0; channel < format_.channels; ++channel)
            *samples++ = silent ? 0.0f : pending_[std::min(channel, channels - 1)] * volume_;
        position_ += step;
    }
}

} // namespace tandrel
