#pragma once
// The network video library as the NDI input uses it: a receiver on a named source, a frame
// synchroniser over it that always answers with the newest video frame and with exactly the
// amount of sound asked for, and a finder that lists the sources on the network. The vendor's
// library is not part of this build: the programs run without it, and the tests and benchmarks
// install an in-process network (InProcessNdi.h, a library of its own).
//
// Instances are destroyed by whoever owns them, possibly off the main thread. A frame sync
// outlives every frame captured from it, and a receiver outlives its frame sync.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandrel::ndi {

// FourCC codes of the pixel formats a receiver asks for.
constexpr std::uint32_t fourCC(char a, char b, char c, char d) {
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 |
           std::uint32_t(std::uint8_t(c)) << 16 | std::uint32_t(std::uint8_t(d)) << 24;
}
inline constexpr std::uint32_t fourCCBGRA = fourCC('B', 'G', 'R', 'A');
inline constexpr std::uint32_t fourCCBGRX = fourCC('B', 'G', 'R', 'X');

// Time codes count 100 ns units.
inline constexpr double timeCodeUnitsPerSecond = 10'000'000;

struct VideoFrame {
    int width = 0;
    int height = 0;
    std::uint32_t fourCC = 0;
    int lineStride = 0;
    // Null before the first frame arrived.
    const std::uint8_t* data = nullptr;
    // Bytes readable at `data`.
    std::size_t dataSize = 0;
    std::int64_t timeCode = 0;
    // The backend's own bookkeeping for freeVideo.
    std::uint64_t token = 0;
};

// Planar float: `channels` planes of `samples` samples, `channelStride` bytes apart.
struct AudioFrame {
    int sampleRate = 0;
    int channels = 0;
    int samples = 0;
    int channelStride = 0;
    const float* data = nullptr;
    std::uint64_t token = 0;
};

struct ReceiverSettings {
    std::string sourceName;
    std::string receiverName;
    bool lowBandwidth = false; // lowest bandwidth instead of the highest
    // Always BGRX or BGRA, progressive: fields are not allowed.
};

class Receiver {
public:
    virtual ~Receiver() = default;
    virtual void setTally(bool onProgram, bool onPreview) = 0;
};

class FrameSync {
public:
    virtual ~FrameSync() = default;
    // Fills `frame` with the current video frame (the last one again when nothing new came).
    virtual void captureVideo(VideoFrame& frame) = 0;
    virtual void freeVideo(VideoFrame& frame) = 0;
    // Always `samples` samples per channel, silence where nothing arrived. Safe from another
    // thread than the video calls.
    virtual void captureAudio(AudioFrame& frame, int sampleRate, int channels, int samples) = 0;
    virtual void freeAudio(AudioFrame& frame) = 0;
};

class Finder {
public:
    virtual ~Finder() = default;
    // The source names on the network now, in the library's order.
    virtual std::vector<std::string> currentSources() = 0;
};

class NdiBackend {
public:
    virtual ~NdiBackend() = default;
    virtual std::string version() const = 0;
    // None when the receiver cannot be made.
    virtual std::unique_ptr<Receiver> createReceiver(const ReceiverSettings& settings) = 0;
    virtual std::unique_ptr<FrameSync> createFrameSync(Receiver& receiver) = 0;
    // Local sources included.
    virtual std::unique_ptr<Finder> createFinder() = 0;
};

// The backend in use: the installed one, else one without the library, which finds no source and
// makes no receiver.
NdiBackend& backend();
// Installs `backend` (not owned; it must outlive its installation); nullptr restores the default.
void setBackend(NdiBackend* backend);

} // namespace tandrel::ndi
