#pragma once
// Receives one NDI source through a frame synchroniser: each capture takes whatever frame is
// current and hands it out as a picture that wraps the library's memory without copying; the
// library objects live until the receiver has stopped and every picture it handed out is gone.
// The stream's sound plays through an NdiAudioPlayer. Main thread only.

#include "engine/av/VideoPicture.h"
#include "engine/capture/NdiAudioPlayer.h"
#include "engine/capture/NdiBackend.h"
#include "engine/capture/NdiInstances.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tandrel {

class NdiReceiver {
public:
    // What one capture found.
    struct Capture {
        std::int64_t timeCode = 0;
        // The frame, when it had usable video.
        av::VideoPicturePointer picture;
        // The frame had video that cannot be shown (no size, sizes beyond its buffer, a pixel
        // format other than BGRA or BGRX).
        bool unusable = false;
    };

    explicit NdiReceiver(std::string name, ndi::NdiBackend& backend = ndi::backend())
        : name_(std::move(name)), backend_(backend) {}
    ~NdiReceiver() { stop(); }
    NdiReceiver(const NdiReceiver&) = delete;
    NdiReceiver& operator=(const NdiReceiver&) = delete;

    // The name this receiver announces on the network.
    const std::string& name() const { return name_; }
    // Stops any receive, then opens `source`; a receiver the library refuses is logged and gives
    // neither frames nor sound.
    void start(const std::string& source, bool lowBandwidth);
    void stop();
    bool isReceiving() const { return instances_ != nullptr; }

    float volume() const { return volume_; }
    void setVolume(float volume);
    void setTally(bool onProgram, bool onPreview);

    // Takes the current frame only to learn its time code; tells whether it had video.
    bool ignoreNewFrame(std::int64_t& timeCode);
    Capture captureNewFrame();

private:
    std::string name_;
    ndi::NdiBackend& backend_;
    std::shared_ptr<NdiInstances> instances_;
    std::unique_ptr<NdiAudioPlayer> audio_;
    float volume_ = 1;
};

} // namespace tandrel
