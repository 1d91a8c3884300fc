/*
 * Makes one VA-API device per process on first use, unless the TANDREL_SOFTWARE_DECODING
 * environment variable is set or creation fails. Each codec whose hardware configurations offer
 * VA-API through a device context gets a reference to that device, and a format callback that
 * prefers VA-API pictures and otherwise falls back to software.
 */
#include "engine/av/HardwareDecoding.h"

#include "model/foundation/SystemLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/hwcontext.h>
#include <libavutil/pixdesc.h>
}

#include <cstdlib>

namespace tandrel::av {

namespace {

struct Device {
    AVBufferRef* context = nullptr;

    Device() {
        // Tests and benchmarks compare against software decoding.
        if (std::getenv("TANDREL_SOFTWARE_DECODING")) {
            systemLog("video decoding: software (asked for)");
            return;
        }
        if (av_hwdevice_ctx_create(&context, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0) < 0) {
            context = nullptr;
            systemLog("video decoding: software (no VA-API device)");
        } else {
            systemLog("video decoding: VA-API");
        }
    }
};

const Device& device() {
    // Built on the first call and never deleted, so codecs that still reference the device at exit
    // are unaffected.
    static const Device& shared = *new Device;
    return shared;
}

bool codecSupportsVaapi(const AVCodec& codec) {
    // avcodec_get_hw_config returns null past the last configuration, which ends the walk.
    for (int i = 0;; ++i) {
        const AVCodecHWConfig* config = avcodec_get_hw_config(&codec, i);
        if (!config)
            return false;
        if (config->device_type == AV_HWDEVICE_TYPE_VAAPI &&
            (config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX))
            return true;
    }
}

AVPixelFormat chooseFormat(AVCodecContext*, const AVPixelFormat* offered) {
    for (const AVPixelFormat* format = offered; *format != AV_PIX_FMT_NONE; ++format)
        if (*format == AV_PIX_FMT_VAAPI)
            return *format;
    // The stream is one the device cannot decode: the first software format.
    for (const AVPixelFormat* format = offered; *format != AV_PIX_FMT_NONE; ++format)
        if (!(av_pix_fmt_desc_get(*format)->flags & AV_PIX_FMT_FLAG_HWACCEL))
            return *format;
    // Only other hardware formats were offered, so none is chosen.
    return AV_PIX_FMT_NONE;
}

} // namespace

void useHardwareDecoding(AVCodecContext& codec) {
    const Device& shared = device();
    if (!shared.context || !codec.codec || !codecSupportsVaapi(*codec.codec))
        return;
    // The codec holds its own reference to the shared device.
    codec.hw_device_ctx = av_buffer_ref(shared.context);
    codec.get_format = chooseFormat;
}

} // namespace tandrel::av
