#include "media/decoding/VideoThumbnail.h"

#include "media/decoding/DecodeMemory.h"
#include "media/decoding/FFmpegDeviceInput.h"
#include "media/decoding/ImageDecoding.h"
#include "media/ffmpeg/FFmpegLog.h"
#include "media/ffmpeg/StreamLength.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <QTransform>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace tandrel {

namespace {

constexpr double earliestSampleTime = 1.0;

struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Frame = std::unique_ptr<AVFrame, FrameFreer>;

double durationOf(const AVFormatContext& format, const AVStream& stream) {
    if (const std::optional<double> length = streamLength(format, stream))
        return *length;
    return fileLength(format).value_or(0);
}

// Degrees to turn the decoded picture clockwise to show it upright: a multiple of 90, else 0.
int clockwiseRotation(const AVStream& stream) {
    double degrees = 0;
    if (auto* matrix = reinterpret_cast<const int32_t*>(
            av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr))) {
        degrees = -av_display_rotation_get(matrix); // the matrix turns counterclockwise
    } else if (auto* tag = av_dict_get(stream.metadata, "rotate", nullptr, 0)) {
        degrees = std::strtod(tag->value, nullptr);
    }
    if (!std::isfinite(degrees))
        return 0;
    const int whole = ((static_cast<int>(std::lround(degrees)) % 360) + 360) % 360;
    return whole % 90 == 0 ? whole : 0;
}

// Decodes from the key frame before `target` up to the first frame at or after it; the last frame
// decoded when the stream ends first. A frame without a time (all of a bare stream's) follows the
// one before it by its packet's or the nominal length.
Frame frameAt(AVFormatContext& format, AVCodecContext& decoder, int streamIndex, std::int64_t target) {
    const AVStream& stream = *format.streams[streamIndex];
    const AVRational rate = av_guess_frame_rate(&format, format.streams[streamIndex], nullptr);
    const std::int64_t nominal =
        rate.num > 0 && rate.den > 0
            ? std::max<std::int64_t>(1, av_rescale_q(1, av_inv_q(rate), stream.time_base))
            : 1;
    std::int64_t next = stream.start_time != AV_NOPTS_VALUE ? stream.start_time : 0;
    // A stream whose header gives no start time may have no times to seek by: it is read from the
    // start (a seek through a bare stream's index ran to its end). Its start needs no seek (a seek
    // in a lone picture leaves nothing to read).
    if (stream.start_time != AV_NOPTS_VALUE && target > stream.start_time &&
        av_seek_frame(&format, streamIndex, target, AVSEEK_FLAG_BACKWARD) >= 0)
        avcodec_flush_buffers(&decoder);
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    Frame decoded(av_frame_alloc());
    Frame chosen;
    if (!packet || !decoded)
        return chosen;
    // True once the frame reaching the target was taken.
    auto receive = [&] {
        while (avcodec_receive_frame(&decoder, decoded.get()) >= 0) {
            chosen.reset(av_frame_clone(decoded.get()));
            const auto time =
                decoded->best_effort_timestamp != AV_NOPTS_VALUE ? decoded->best_effort_timestamp : next;
            next = time + (decoded->pkt_duration > 0 ? decoded->pkt_duration : nominal);
            av_frame_unref(decoded.get());
            if (time >= target)
                return true;
        }
        return false;
    };
    bool ended = false;
    while (!ended) {
        int read = av_read_frame(&format, packet.get());
        if (read < 0) {
            avcodec_send_packet(&decoder, nullptr); // drain what the decoder holds
            ended = true;
        } else if (packet->stream_index == streamIndex) {
            int sent = avcodec_send_packet(&decoder, packet.get());
            av_packet_unref(packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN))
                continue; // a damaged packet: try the next
        } else {
            av_packet_unref(packet.get());
            continue;
        }
        if (receive())
            break;
    }
    return chosen;
}

std::optional<QImage> toImage(const AVFrame& frame, int maximumSide) {
    if (frame.width <= 0 || frame.height <= 0)
        return std::nullopt;
    QSize display(frame.width, frame.height);
    if (frame.sample_aspect_ratio.num > 0 && frame.sample_aspect_ratio.den > 0)
        display.setWidth(
            std::max(1, static_cast<int>(std::lround(frame.width * av_q2d(frame.sample_aspect_ratio)))));
    const QSize size = sizeFitting(display, maximumSide);
    // swscale writes rows in blocks that may run past a row's last pixel (a float picture's do): each
    // row, and the last one, gets room to spare.
    constexpr int blockBytes = 64;
    const int stride = FFALIGN(size.width() * 4, blockBytes);
    auto* pixels =
        static_cast<uchar*>(av_malloc(std::size_t(stride) * std::size_t(size.height()) + blockBytes));
    if (!pixels)
        return std::nullopt;
    QImage image(pixels, size.width(), size.height(), stride, QImage::Format_RGBA8888, av_free, pixels);
    if (image.isNull()) {
        av_free(pixels);
        return std::nullopt;
    }
    SwsContext* scaler =
        sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), size.width(),
                       size.height(), AV_PIX_FMT_RGBA, SWS_AREA, nullptr, nullptr, nullptr);
    if (!scaler)
        return std::nullopt;
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    int rows = sws_scale(scaler, frame.data, frame.linesize, 0, frame.height, planes, strides);
    sws_freeContext(scaler);
    if (rows <= 0)
        return std::nullopt;
    return std::move(image).convertToFormat(renderedImageFormat);
}

} // namespace

double thumbnailSampleTime(double duration) {
    const double time = std::max(duration / 2, earliestSampleTime);
    return duration > 0 && time >= duration ? duration / 2 : time;
}

namespace {

// An input opened for decoding its best video stream.
struct OpenedPictures {
    FormatInput format;
    std::unique_ptr<AVCodecContext, CodecFreer> decoder;
    int streamIndex = -1;
    const AVStream& stream() const { return *format->streams[streamIndex]; }
};

std::optional<OpenedPictures> openPictures(FormatInput input) {
    if (!input)
        return std::nullopt;
    AVFormatContext* opened = input.get();
    OpenedPictures pictures{std::move(input), nullptr};
    if (avformat_find_stream_info(opened, nullptr) < 0)
        return std::nullopt;
    const AVCodec* codec = nullptr;
    pictures.streamIndex = av_find_best_stream(opened, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (pictures.streamIndex < 0 || !codec)
        return std::nullopt;
    pictures.decoder.reset(avcodec_alloc_context3(codec));
    if (!pictures.decoder ||
        avcodec_parameters_to_context(pictures.decoder.get(), pictures.stream().codecpar) < 0 ||
        avcodec_open2(pictures.decoder.get(), codec, nullptr) < 0)
        return std::nullopt;
    if (pictures.stream().time_base.num <= 0 || pictures.stream().time_base.den <= 0)
        return std::nullopt;
    return pictures;
}

std::int64_t startOf(const AVStream& stream) {
    return stream.start_time != AV_NOPTS_VALUE ? stream.start_time : 0;
}

// What decoding a picture of `width` × `height` holds at its height: the decoder's frame, in its
// layout (the widest, four channels of 32-bit floats, while the decoder has not said), and the
// converted picture.
std::size_t stillDecodeCost(const AVCodecContext& decoder, int width, int height) {
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    const int decoded =
        decoder.pix_fmt != AV_PIX_FMT_NONE ? av_image_get_buffer_size(decoder.pix_fmt, width, height, 1) : -1;
    return pixels * 4 + (decoded > 0 ? std::size_t(decoded) : pixels * 16);
}

} // namespace

std::optional<QImage> videoFileThumbnail(const std::filesystem::path& file, int maximumSide) {
    routeFFmpegLog();
    AVFormatContext* opened = nullptr;
    auto pictures = openPictures(
        FormatInput(avformat_open_input(&opened, file.c_str(), nullptr, nullptr) >= 0 ? opened : nullptr));
    if (!pictures)
        return std::nullopt;
    const AVStream& stream = pictures->stream();
    const double time = thumbnailSampleTime(durationOf(*pictures->format, stream));
    const std::int64_t target = startOf(stream) + std::llround(time / av_q2d(stream.time_base));
    Frame frame = frameAt(*pictures->format, *pictures->decoder, pictures->streamIndex, target);
    if (!frame)
        return std::nullopt;
    auto image = toImage(*frame, maximumSide);
    if (!image)
        return std::nullopt;
    if (int degrees = clockwiseRotation(stream); degrees != 0)
        *image = image->transformed(QTransform().rotate(degrees));
    return image;
}

DecodedStill ffmpegStill(QIODevice& device, std::string_view fileName, int maximumSide,
                         const std::atomic<bool>* abandoned) {
    auto pictures = openPictures(openDeviceInput(device, fileName));
    if (!pictures)
        return StillRefusal::unknownKind;
    // Taken by its name alone, a file that does not decode is no picture of that kind.
    const StillRefusal undecodable = pictures->format->probe_score > AVPROBE_SCORE_EXTENSION
                                         ? StillRefusal::damaged
                                         : StillRefusal::unknownKind;
    const AVCodecParameters& parameters = *pictures->stream().codecpar;
    if (parameters.width > maximumSide || parameters.height > maximumSide)
        return StillRefusal::tooLarge;
    if (parameters.width <= 0 || parameters.height <= 0)
        return undecodable;
    const auto reservation = DecodeMemory::stills().reserve(
        stillDecodeCost(*pictures->decoder, parameters.width, parameters.height), abandoned);
    if (!reservation)
        return StillRefusal::abandoned;
    Frame frame =
        frameAt(*pictures->format, *pictures->decoder, pictures->streamIndex, startOf(pictures->stream()));
    if (frame && (frame->width > maximumSide || frame->height > maximumSide))
        return StillRefusal::tooLarge;
    auto image = frame ? toImage(*frame, maximumSide) : std::nullopt;
    if (!image)
        return undecodable;
    return *std::move(image);
}

} // namespace tandrel
