#pragma once
// Plays a receive's sound: the sink asks for samples as its device needs them, and the player
// pulls them from the frame sync in blocks of 1600 samples (1/30 s) of 48 kHz stereo, which the
// frame sync always fills (silence where nothing arrived). The sound reaches the sink in its own
// channel count and rate. Main thread only.

#include "engine/av/AudioSink.h"
#include "engine/capture/NdiInstances.h"

#include <deque>
#include <memory>

namespace tandrel {

class NdiAudioPlayer {
public:
    static constexpr int sampleRate = 48000;
    static constexpr int channels = 2;
    static constexpr int blockSamples = 1600;

    // Starts a sink from the installed sink factory.
    explicit NdiAudioPlayer(std::shared_ptr<NdiInstances> instances);
    ~NdiAudioPlayer() { tearDown(); }
    NdiAudioPlayer(const NdiAudioPlayer&) = delete;
    NdiAudioPlayer& operator=(const NdiAudioPlayer&) = delete;

    // Stops the sound at once and lets the instances go.
    void tearDown();
    float volume() const { return volume_; }
    void setVolume(float volume) { volume_ = volume; }

private:
    void fill(float* samples, std::size_t frames);
    void pullBlock();

    std::shared_ptr<NdiInstances> instances_;
    std::unique_ptr<av::AudioSink> sink_;
    av::AudioFormat format_;
    std::deque<float> pending_; // interleaved stereo at 48 kHz
    double position_ = 0;       // in source frames, for a sink at another rate
    float volume_ = 1;
};

} // namespace tandrel
