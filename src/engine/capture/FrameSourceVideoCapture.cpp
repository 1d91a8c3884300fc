/*
 * Ties the device list, the capture pipeline and the display refresh together. The pipeline's
 * callbacks store the newest picture in pending_, or clear it and mark placeholderDue_ on failure.
 * findDevice picks the device again on every list change, and aquireNextFrame turns the pending
 * picture into a frame.
 */
#include "engine/capture/FrameSourceVideoCapture.h"

#include "engine/capture/LivePlaceholder.h"

namespace tandrel {

FrameSourceVideoCapture::FrameSourceVideoCapture(CaptureParams params, CaptureDeviceList& devices)
    : params_(std::move(params)), devices_(devices),
      pipeline_(
          [this](av::VideoPicturePointer picture) {
              pending_ = std::move(picture); // an older picture not yet shown is dropped
          },
          [this](const std::string&) {
              pending_.reset();
              placeholderDue_ = true;
          }) {
    stallingDelay = 1.0;
    // The observation is kept in a member so the callback stays registered for the source's life.
    // The direct call picks the first device before the pipeline runs.
    observation_ = devices_.observe([this] { findDevice(); });
    findDevice();
    pipeline_.startRunning();
}

void FrameSourceVideoCapture::findDevice() {
    const std::vector<CaptureDevice> devices = devices_.devices();
    std::optional<CaptureDevice> device = tandrel::findDevice(params_, devices);
    mirrored_ = device && deviceType(*device, devices) == CaptureDeviceType::frontCamera;
    // A different device drops a picture that came from the old one.
    if (pipeline_.selectDevice(device))
        pending_.reset();
    if (!device)
        placeholderDue_ = true;
}

std::optional<Frame> FrameSourceVideoCapture::aquireNextFrame(double) {
    if (pending_ && pipeline_.videoDevice()) {
        Frame frame;
        const int width = pending_->width;
        frame.image = ImageRecipe::video(std::move(pending_));
        // scale(-1, 1) sends x to -x, and the translation by the width brings it back: x = 0 lands
        // at width, and x = width lands at 0.
        if (mirrored_)
            frame.image = frame.image->transformed(
                Transform2D::scale(-1, 1).followedBy(Transform2D::translation(width, 0)));
        pending_.reset();
        placeholderDue_ = false;
        return frame;
    }
    // With nothing pending, the placeholder goes out once, and no frame afterwards keeps it on
    // screen.
    if (!placeholderDue_)
        return std::nullopt;
    placeholderDue_ = false;
    return livePlaceholder();
}

} // namespace tandrel
