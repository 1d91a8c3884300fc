#pragma once
// A layer's capture device. It finds its device among those present (again whenever the list
// changes), runs a capture pipeline on it and, at each display refresh, shows the newest picture
// the pipeline delivered, mirrored left to right for the front camera. While no device is present
// or the device's session has failed, it shows the grey placeholder once and then keeps it until
// pictures come again. Main thread only.

#include "engine/FrameSource.h"
#include "engine/capture/CapturePipeline.h"
#include "engine/capture/CaptureSource.h"

namespace tandrel {

class FrameSourceVideoCapture final : public FrameSource {
public:
    explicit FrameSourceVideoCapture(CaptureParams params, CaptureDeviceList& devices = captureDevices());

    const CaptureParams& params() const { return params_; }
    const CapturePipeline& pipeline() const { return pipeline_; }

protected:
    std::optional<Frame> aquireNextFrame(double hostTime) override;

private:
    void findDevice();

    CaptureParams params_;
    CaptureDeviceList& devices_;
    CapturePipeline pipeline_;
    av::VideoPicturePointer pending_;
    bool placeholderDue_ = false;
    bool mirrored_ = false;
    std::shared_ptr<void> observation_;
};

} // namespace tandrel
