#pragma once
// Decodes the sound of one media URL into a sink's format (libswresample through libavfilter's
// aresample), played at a tempo that keeps the pitch (atempo). Used by one worker thread at a
// time. Media without sound, or whose sound cannot be read, is a DecodeError.

#include "engine/av/AudioSink.h"
#include "engine/av/MediaDecoder.h"

#include <optional>
#include <vector>

namespace tandrel::av {

struct AudioChunk {
    // Media time of the first frame.
    double time = 0;
    // Interleaved frames in the output format.
    std::vector<float> samples;
};

class StreamConnection;

// A live input's sound (one that cannot seek) follows the stream carrying it: when sound comes on
// another stream than the one read (an encoder restarted under other stream numbers, a program
// changed; whether the opening found that stream already, or it came later, or the sound was read
// from it before) for `movedSoundSeconds` of that stream's times while the stream read so far gives
// none, the sound is read from that stream on, its times following on from those before, as a jump
// of a live clock's does (see PacketTimeLine). Sound moved to a stream that cannot be decoded, or
// whose first `movedSoundSeconds` of packets give no sound, cannot be followed: SourceNotFollowed,
// so that the source is reported and opened anew rather than left silent.
constexpr double movedSoundSeconds = 1;

class AudioDecoder {
public:
    // A network source is read through `connection` when given.
    AudioDecoder(const std::string& url, std::function<bool()> interrupted, AudioFormat format,
                 std::shared_ptr<StreamConnection> connection = nullptr);
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    // Media time of item time 0 for an item whose range starts at `start` (see itemOrigin).
    double origin(std::optional<double> start) const;
    // Continues from `mediaTime` at `tempo` (media seconds per second of output).
    void restart(double mediaTime, double tempo);
    // The next sound from the start, none at the end. Throws SourceNotFollowed (see
    // movedSoundSeconds).
    std::optional<AudioChunk> next();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tandrel::av
