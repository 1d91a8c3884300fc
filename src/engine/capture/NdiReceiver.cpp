/*
 * Opens one NDI source through the backend and pairs its receiver with a frame sync in a shared
 * NdiInstances. The audio player and every handed-out picture also hold that NdiInstances.
 * captureNewFrame takes the current frame into a HeldFrame and checks its format and sizes. It
 * then wraps the frame's memory as a picture whose storage keeps the HeldFrame, so the frame goes
 * back to the frame sync only when that picture is dropped. stop tears down the sound before it
 * lets go of the receiver's own share.
 */
#include "engine/capture/NdiReceiver.h"

#include "model/foundation/SystemLog.h"

namespace tandrel {

namespace {

// Returns one captured frame to its frame sync when the last picture using it goes.
struct HeldFrame {
    std::shared_ptr<NdiInstances> instances;
    ndi::VideoFrame frame;
    // `instances` is always set here, because captureNewFrame fills it before it captures.
    ~HeldFrame() { instances->frameSync().freeVideo(frame); }
};

bool fitsItsBuffer(const ndi::VideoFrame& frame) {
    // Each row must hold width × 4 bytes, and all rows must fit in dataSize. For example, 1920
    // wide needs a stride of at least 7680, and 1080 such rows need 8,294,400 bytes. The
    // std::size_t product keeps stride × height out of int range.
    if (frame.width <= 0 || frame.height <= 0 || frame.lineStride < frame.width * 4)
        return false;
    return std::size_t(frame.lineStride) * std::size_t(frame.height) <= frame.dataSize;
}

} // namespace

void NdiReceiver::start(const std::string& source, bool lowBandwidth) {
    stop();
    auto receiver =
        backend_.createReceiver({.sourceName = source, .receiverName = name_, .lowBandwidth = lowBandwidth});
    if (!receiver) {
        systemLog(name_ + " ERROR: Failed to create receiver: " + source);
        return;
    }
    systemLog(name_ + " started: " + source);
    auto frameSync = backend_.createFrameSync(*receiver);
    instances_ = std::make_shared<NdiInstances>(std::move(receiver), std::move(frameSync));
    audio_ = std::make_unique<NdiAudioPlayer>(instances_);
    audio_->setVolume(volume_);
}

void NdiReceiver::stop() {
    if (audio_)
        audio_->tearDown();
    audio_.reset();
    instances_.reset();
}

void NdiReceiver::setVolume(float volume) {
    volume_ = volume;
    if (audio_)
        audio_->setVolume(volume);
}

void NdiReceiver::setTally(bool onProgram, bool onPreview) {
    if (instances_)
        instances_->receiver().setTally(onProgram, onPreview);
}

bool NdiReceiver::ignoreNewFrame(std::int64_t& timeCode) {
    timeCode = 0;
    if (!instances_)
        return false;
    ndi::VideoFrame frame;
    instances_->frameSync().captureVideo(frame);
    timeCode = frame.timeCode;
    const bool hadVideo = frame.data != nullptr;
    // The frame goes back at once, because nothing keeps its memory.
    instances_->frameSync().freeVideo(frame);
    return hadVideo;
}

NdiReceiver::Capture NdiReceiver::captureNewFrame() {
    Capture result;
    if (!instances_)
        return result;
    // This is made before the capture so that every return below, even one with no data, gives the
    // frame back to the frame sync when `held` goes.
    auto held = std::make_shared<HeldFrame>(HeldFrame{instances_, {}});
    instances_->frameSync().captureVideo(held->frame);
    const ndi::VideoFrame& frame = held->frame;
    result.timeCode = frame.timeCode;
    if (!frame.data)
        return result;
    const bool alpha = frame.fourCC == ndi::fourCCBGRA;
    if (!alpha && frame.fourCC != ndi::fourCCBGRX) {
        systemLog(name_ + " unsupported pixel format: " + std::to_string(frame.fourCC));
        result.unusable = true;
        return result;
    }
    if (!fitsItsBuffer(frame)) {
        systemLog(name_ + " frame of " + std::to_string(frame.width) + " × " + std::to_string(frame.height) +
                  " does not fit its buffer");
        result.unusable = true;
        return result;
    }
    auto picture = std::make_shared<av::VideoPicture>();
    picture->width = frame.width;
    picture->height = frame.height;
    picture->format.layout = av::PlaneLayout::packedRgb;
    picture->format.bytesPerPixel = 4;
    picture->format.channelOffsets = {2, 1, 0, alpha ? 3 : -1};
    picture->fullRange = true;
    picture->planes[0] = {frame.data, frame.lineStride, frame.width, frame.height};
    picture->time = double(frame.timeCode) / ndi::timeCodeUnitsPerSecond;
    picture->identity = av::VideoPicture::nextIdentity();
    picture->storage = std::move(held);
    result.picture = std::move(picture);
    return result;
}

} // namespace tandrel
