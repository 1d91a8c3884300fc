#pragma once
// Where a player's sound goes: a device, or nothing. A sink asks its player for samples (32-bit
// float, channels interleaved, in the sink's format) as its device consumes them, on the main
// thread. The application installs the factory of its device's sinks; without one, players get
// a NullAudioSink, which consumes on the host clock as a device would.

#include <cstddef>
#include <functional>
#include <memory>

namespace tandrel::av {

struct AudioFormat {
    int sampleRate = 48000;
    int channels = 2;
};

class AudioSink {
public:
    // Fills `frames` frames at `samples`, the first of them heard at `hostTime` (seconds).
    using Pull = std::function<void(float* samples, std::size_t frames, double hostTime)>;

    virtual ~AudioSink() = default;
    virtual AudioFormat format() const = 0;
    virtual void start(Pull pull) = 0;
    virtual void stop() = 0;
};

using AudioSinkFactory = std::function<std::unique_ptr<AudioSink>()>;

// Installs the factory new players take their sink from (empty: null sinks).
void setAudioSinkFactory(AudioSinkFactory factory);
std::unique_ptr<AudioSink> makeAudioSink();

} // namespace tandrel::av
