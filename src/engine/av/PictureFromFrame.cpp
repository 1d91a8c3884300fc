/*
 * Turns a decoded frame into a picture for the GPU. A frame in a format the table lists is cloned
 * and its planes described where they lie; any other is first converted with libswscale to 16-bit
 * RGBA, which the table lists. The picture also takes the frame's chroma siting, colour matrix,
 * range and transfer, and holds the frame until the last owner of its storage lets go.
 */
#include "engine/av/PictureFromFrame.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <optional>

namespace tandrel::av {

namespace {

struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePointer = std::unique_ptr<AVFrame, FrameFree>;

// fullRange says whether samples span the whole code range; only the J formats and every packed
// RGB layout set it.
struct Layout {
    PlaneFormat format;
    bool fullRange = false;
};

Layout planar(int shiftX, int shiftY, int depth = 8, bool fullRange = false) {
    return {{PlaneLayout::yuvPlanar, shiftX, shiftY, depth}, fullRange};
}

Layout planarWithAlpha(int shiftX, int shiftY, int depth = 8) {
    Layout layout = planar(shiftX, shiftY, depth);
    layout.format.alphaPlane = true;
    return layout;
}

// NV12 and P010 both carry 4:2:0 chroma interleaved in one plane, hence the fixed shifts of 1.
Layout semiPlanar(int depth = 8, int shift = 0) {
    return {{PlaneLayout::yuvSemiPlanar, 1, 1, depth, shift}};
}

// offsets say where red, green, blue and alpha sit among a pixel's components, with -1 where the
// pixel has none. BGRA, for one, puts red third: {2, 1, 0, 3}.
Layout packed(int bytes, std::array<int, 4> offsets, int depth = 8) {
    return {{PlaneLayout::packedRgb, 0, 0, depth, 0, bytes, offsets}, true};
}

// The layouts the GPU samples as they come from the decoders.
std::optional<Layout> layoutOf(AVPixelFormat format) {
    switch (format) {
    case AV_PIX_FMT_YUV420P:
        return planar(1, 1);
    case AV_PIX_FMT_YUVJ420P:
        return planar(1, 1, 8, true);
    case AV_PIX_FMT_YUV422P:
        return planar(1, 0);
    case AV_PIX_FMT_YUVJ422P:
        return planar(1, 0, 8, true);
    case AV_PIX_FMT_YUV444P:
        return planar(0, 0);
    case AV_PIX_FMT_YUVJ444P:
        return planar(0, 0, 8, true);
    case AV_PIX_FMT_YUV420P10LE:
        return planar(1, 1, 10);
    case AV_PIX_FMT_YUV422P10LE:
        return planar(1, 0, 10);
    case AV_PIX_FMT_YUV444P10LE:
        return planar(0, 0, 10);
    case AV_PIX_FMT_YUV420P12LE:
        return planar(1, 1, 12);
    case AV_PIX_FMT_YUV422P12LE:
        return planar(1, 0, 12);
    case AV_PIX_FMT_YUV444P12LE:
        return planar(0, 0, 12);
    case AV_PIX_FMT_YUVA420P:
        return planarWithAlpha(1, 1);
    case AV_PIX_FMT_YUVA422P:
        return planarWithAlpha(1, 0);
    case AV_PIX_FMT_YUVA444P:
        return planarWithAlpha(0, 0);
    case AV_PIX_FMT_YUVA420P10LE:
        return planarWithAlpha(1, 1, 10);
    case AV_PIX_FMT_YUVA422P10LE:
        return planarWithAlpha(1, 0, 10);
    case AV_PIX_FMT_YUVA444P10LE:
        return planarWithAlpha(0, 0, 10);
    case AV_PIX_FMT_YUVA422P12LE:
        return planarWithAlpha(1, 0, 12);
    case AV_PIX_FMT_YUVA444P12LE:
        return planarWithAlpha(0, 0, 12);
    case AV_PIX_FMT_NV12:
        return semiPlanar();
    // P010 keeps each 10-bit sample in the top bits of a 16-bit word, leaving 6 below it.
    case AV_PIX_FMT_P010LE:
        return semiPlanar(10, 6);
    case AV_PIX_FMT_RGB24:
        return packed(3, {0, 1, 2, -1});
    case AV_PIX_FMT_BGR24:
        return packed(3, {2, 1, 0, -1});
    case AV_PIX_FMT_RGBA:
        return packed(4, {0, 1, 2, 3});
    case AV_PIX_FMT_BGRA:
        return packed(4, {2, 1, 0, 3});
    case AV_PIX_FMT_ARGB:
        return packed(4, {1, 2, 3, 0});
    case AV_PIX_FMT_ABGR:
        return packed(4, {3, 2, 1, 0});
    case AV_PIX_FMT_RGB0:
        return packed(4, {0, 1, 2, -1});
    case AV_PIX_FMT_BGR0:
        return packed(4, {2, 1, 0, -1});
    case AV_PIX_FMT_0RGB:
        return packed(4, {1, 2, 3, -1});
    case AV_PIX_FMT_0BGR:
        return packed(4, {3, 2, 1, -1});
    // Must stay listed: a converted frame is described through this entry.
    case AV_PIX_FMT_RGBA64LE:
        return packed(8, {0, 1, 2, 3}, 16);
    default:
        return std::nullopt;
    }
}

// Untagged 720-line material thus gets BT.709, and a 576-line one BT.601.
ColorMatrix matrixOf(const AVFrame& frame) {
    switch (frame.colorspace) {
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_FCC:
        return ColorMatrix::bt601;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return ColorMatrix::bt2020;
    case AVCOL_SPC_BT709:
        return ColorMatrix::bt709;
    default:
        // Untagged material: standard definition is BT.601, everything larger BT.709.
        return frame.height < 720 ? ColorMatrix::bt601 : ColorMatrix::bt709;
    }
}

int swscaleMatrix(ColorMatrix matrix) {
    switch (matrix) {
    case ColorMatrix::bt601:
        return SWS_CS_ITU601;
    case ColorMatrix::bt2020:
        return SWS_CS_BT2020;
    case ColorMatrix::bt709:
        break;
    }
    return SWS_CS_ITU709;
}

// Formats nothing samples directly (palettes, planar and 16-bit RGB, grey, rarer subsamplings and
// depths) become 16-bit RGBA once, with the frame's own matrix and range and its chroma
// interpolated, so that 10 and 12-bit sources keep their precision.
FramePointer convertedToRgba(const AVFrame& frame) {
    FramePointer converted(av_frame_alloc());
    converted->format = AV_PIX_FMT_RGBA64LE;
    converted->width = frame.width;
    converted->height = frame.height;
    if (av_frame_get_buffer(converted.get(), 0) < 0)
        return nullptr;
    SwsContext* scaler = sws_getContext(
        frame.width, frame.height, AVPixelFormat(frame.format), frame.width, frame.height,
        AV_PIX_FMT_RGBA64LE, SWS_BILINEAR | SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!scaler)
        return nullptr;
    const int* coefficients = sws_getCoefficients(swscaleMatrix(matrixOf(frame)));
    const AVPixelFormat source = AVPixelFormat(frame.format);
    // The J 4:1:1 and 4:4:0 formats, absent from the table, mean full range even when the frame
    // does not say so.
    const bool fullRange = frame.color_range == AVCOL_RANGE_JPEG || source == AV_PIX_FMT_YUVJ411P ||
                           source == AV_PIX_FMT_YUVJ440P;
    // The source range is taken as found and the target is full range. Brightness 0, with contrast
    // and saturation at 1 << 16 (1.0 in libswscale's 16.16 fixed point), leaves the picture's
    // levels unchanged.
    sws_setColorspaceDetails(scaler, coefficients, fullRange, coefficients, 1, 0, 1 << 16, 1 << 16);
    sws_scale(scaler, frame.data, frame.linesize, 0, frame.height, converted->data, converted->linesize);
    sws_freeContext(scaler);
    return converted;
}

} // namespace

std::shared_ptr<VideoPicture> pictureFromFrame(const AVFrame& source, double time, double duration) {
    // A frame with no size or no first plane gives no picture.
    if (source.width <= 0 || source.height <= 0 || !source.data[0])
        return nullptr;
    // The clone takes a new reference to the decoder's buffers rather than copying them, so the
    // planes set below point into them.
    FramePointer frame(av_frame_clone(&source));
    if (!frame)
        return nullptr;
    std::optional<Layout> layout = layoutOf(AVPixelFormat(frame->format));
    if (!layout) {
        frame = convertedToRgba(*frame);
        if (!frame)
            return nullptr;
        layout = layoutOf(AV_PIX_FMT_RGBA64LE);
    }
    auto picture = std::make_shared<VideoPicture>();
    picture->width = frame->width;
    picture->height = frame->height;
    picture->format = layout->format;
    // Left-sited chroma (left, top left, bottom left) lies on the first sample across. Top sites
    // lie on the first line and bottom sites on the last, and anything else, unspecified included,
    // is centred. AVCHROMA_LOC_LEFT thus gives first across and centred down.
    const AVChromaLocation siting = source.chroma_location;
    picture->format.chromaSitingX =
        siting == AVCHROMA_LOC_LEFT || siting == AVCHROMA_LOC_TOPLEFT || siting == AVCHROMA_LOC_BOTTOMLEFT
            ? ChromaSiting::first
            : ChromaSiting::centred;
    picture->format.chromaSitingY =
        siting == AVCHROMA_LOC_TOPLEFT || siting == AVCHROMA_LOC_TOP         ? ChromaSiting::first
        : siting == AVCHROMA_LOC_BOTTOMLEFT || siting == AVCHROMA_LOC_BOTTOM ? ChromaSiting::last
                                                                             : ChromaSiting::centred;
    picture->matrix = matrixOf(source);
    // Either the layout or the frame's own tag can make the picture full range.
    picture->fullRange = layout->fullRange || source.color_range == AVCOL_RANGE_JPEG;
    picture->highDynamicRange =
        source.color_trc == AVCOL_TRC_SMPTE2084 || source.color_trc == AVCOL_TRC_ARIB_STD_B67;
    const PlaneFormat& format = layout->format;
    for (int i = 0; i < format.planeCount(); ++i) {
        // Planes 1 and 2 are chroma, sized by the shifts and rounded up: 1921 pixels wide with a
        // shift of 1 gives (1921 + 1) >> 1 = 961. Other planes take the frame's size.
        const bool chroma = i == 1 || i == 2;
        picture->planes[std::size_t(i)] = VideoPlane{
            frame->data[i], frame->linesize[i],
            chroma ? (frame->width + (1 << format.chromaShiftX) - 1) >> format.chromaShiftX : frame->width,
            chroma ? (frame->height + (1 << format.chromaShiftY) - 1) >> format.chromaShiftY : frame->height};
    }
    picture->time = time;
    picture->duration = duration;
    picture->identity = VideoPicture::nextIdentity();
    // The picture owns the frame from here: the deleter frees it once the last holder of storage
    // lets go, which keeps the plane pointers valid until then.
    picture->storage = std::shared_ptr<const AVFrame>(frame.release(), [](const AVFrame* f) {
        auto* owned = const_cast<AVFrame*>(f);
        av_frame_free(&owned);
    });
    return picture;
}

} // namespace tandrel::av
