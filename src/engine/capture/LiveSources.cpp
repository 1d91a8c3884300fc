/*
 * Maps a media key to a live frame source. NDI keys get a receiver named after the product and
 * computer, whose reconnect interval is read from the playback environment each time it is
 * checked. Capture keys get a source for the parsed device name, and every other key gets none.
 */
#include "engine/capture/LiveSources.h"

#include "engine/capture/FrameSourceNDI.h"
#include "engine/capture/FrameSourceVideoCapture.h"
#include "engine/environment/PlaybackEnvironment.h"

#include <array>
#include <unistd.h>

namespace tandrel {

namespace {

std::string hostName() {
    std::array<char, 256> name{};
    // Passing size - 1 leaves the array's last zero in place, so even a truncated name ends in a
    // terminator. A failure or an empty name falls back to "localhost".
    if (gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0')
        return "localhost";
    return name.data();
}

} // namespace

std::string LiveSources::ndiReceiverName() const {
    return productName + ": " + (computerName.empty() ? hostName() : computerName);
}

std::shared_ptr<FrameSource> LiveSources::operator()(const MediaKey& key) const {
    if (const auto* ndi = std::get_if<MediaKey::VideoNDI>(&key.value()))
        return std::make_shared<FrameSourceNDI>(
            FrameSourceNDI::Params{ndi->sourceName, ndi->lowBandwidth},
            FrameSourceNDI::Environment{.receiverName = ndiReceiverName(), .reconnectInterval = [] {
                                            // Read at each stall check rather than once, so a
                                            // changed setting reaches sources already running.
                                            return PlaybackEnvironment::shared().ndiReconnectInterval();
                                        }});
    if (const auto* capture = std::get_if<MediaKey::VideoCapture>(&key.value()))
        return std::make_shared<FrameSourceVideoCapture>(CaptureParams::parse(capture->deviceName));
    return nullptr;
}

} // namespace tandrel
