#include "engine/av/MediaDecoder.h"

#include "engine/av/FFmpegInput.h"
#include "engine/av/HardwareDecoding.h"
#include "engine/av/PictureFromFrame.h"

#include <cmath>
#include <limits>
#include <mutex>

namespace tandrel::av {

struct MediaDecoder::Impl {
    std::function<bool()> interrupted;
    InputPointer input;
    std::unique_ptr<AVCodecContext, CodecFree> codec;
    std::unique_ptr<AVPacket, PacketFree> packet{av_packet_alloc()};
    std::unique_ptr<AVFrame, FrameFree> frame{av_frame_alloc()};
    std::unique_ptr<AVFrame, FrameFree> downloaded{av_frame_alloc()};
    int streamIndex = -1;
    AVRational timeBase{1, 1};
    MediaFacts facts;
    double timeOrigin = 0;
    double skipBefore = -std::numeric_limits<double>::infinity();
    bool draining = false;
    bool finished = false;

    double mediaTime(std::int64_t value) const { return double(value) * av_q2d(timeBase); }

    void open(const std::string& url, int threads) {
        const AVCodec* decoder = nullptr;
        input = openInput(url, interrupted, AVMEDIA_TYPE_VIDEO, streamIndex, decoder);
        AVFormatContext* context = input.get();
        const AVStream& stream = *context->streams[streamIndex];

        codec.reset(avcodec_alloc_context3(decoder));
        if (!codec || avcodec_parameters_to_context(codec.get(), stream.codecpar) < 0)
            throw DecodeError("cannot set up the decoder of " + url);
        codec->thread_count = threads;
        useHardwareDecoding(*codec);
        if (int result = avcodec_open2(codec.get(), decoder, nullptr); result < 0)
            throw DecodeError("cannot open the decoder of " + url + ": " + errorText(result));

        timeBase = stream.time_base;
        facts.timescale = stream.time_base.num == 1 ? stream.time_base.den : 600;
        const AVRational rate = stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
        if (rate.num > 0 && rate.den > 0)
            facts.frameDuration = av_q2d(av_inv_q(rate));
        facts.start = mediaStart(*context);
        if (stream.duration > 0)
            facts.duration = mediaTime(stream.duration);
        else if (context->duration > 0)
            facts.duration = double(context->duration) / AV_TIME_BASE;
        else
            facts.duration = std::numeric_limits<double>::infinity();
        facts.highDynamicRange = stream.codecpar->color_trc == AVCOL_TRC_SMPTE2084 ||
                                 stream.codecpar->color_trc == AVCOL_TRC_ARIB_STD_B67;
    }

    // Feeds packets until the decoder has a frame; false at the end of the stream.
    bool receiveFrame() {
        for (;;) {
            const int received = avcodec_receive_frame(codec.get(), frame.get());
            if (received == 0)
                return true;
            if (received == AVERROR_EOF)
                return false;
            if (received != AVERROR(EAGAIN))
                throw DecodeError("cannot decode: " + errorText(received));
            if (draining)
                return false;
            const int read = av_read_frame(input.get(), packet.get());
            if (read == AVERROR_EOF || (read < 0 && input->pb && avio_feof(input->pb))) {
                draining = true;
                avcodec_send_packet(codec.get(), nullptr);
                continue;
            }
            if (read < 0)
                throw DecodeError("cannot read: " + errorText(read));
            if (packet->stream_index == streamIndex) {
                const double length =
                    packet->duration > 0 ? mediaTime(packet->duration) : facts.frameDuration;
                const bool unwanted =
                    packet->pts != AV_NOPTS_VALUE && mediaTime(packet->pts) + length < skipBefore;
                codec->skip_frame = unwanted ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
                // A damaged packet loses its pictures, not the stream.
                const int sent = avcodec_send_packet(codec.get(), packet.get());
                if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN))
                    throw DecodeError("cannot decode: " + errorText(sent));
            }
            av_packet_unref(packet.get());
        }
    }
};

MediaDecoder::MediaDecoder(const std::string& url, std::function<bool()> interrupted, int threads)
    : impl_(std::make_unique<Impl>()) {
    // Failures reach the caller as DecodeErrors; FFmpeg's own messages would only repeat them.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
    impl_->interrupted = std::move(interrupted);
    impl_->open(url, threads);
}

MediaDecoder::~MediaDecoder() = default;

const MediaFacts& MediaDecoder::facts() const {
    return impl_->facts;
}

VideoPicturePointer MediaDecoder::nextPicture() {
    Impl& d = *impl_;
    while (d.receiveFrame()) {
        const AVFrame* frame = d.frame.get();
        if (frame->hw_frames_ctx) {
            av_frame_unref(d.downloaded.get());
            if (av_hwframe_transfer_data(d.downloaded.get(), frame, 0) < 0 ||
                av_frame_copy_props(d.downloaded.get(), frame) < 0)
                throw DecodeError("cannot read a picture back from the video decoder");
            frame = d.downloaded.get();
        }
        const std::int64_t pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) {
            av_frame_unref(d.frame.get());
            continue;
        }
        const double duration =
            frame->pkt_duration > 0 ? d.mediaTime(frame->pkt_duration) : d.facts.frameDuration;
        VideoPicturePointer picture = pictureFromFrame(*frame, d.mediaTime(pts) - d.timeOrigin, duration);
        av_frame_unref(d.frame.get());
        if (picture)
            return picture;
    }
    return nullptr;
}

void MediaDecoder::seek(double mediaTime) {
    Impl& d = *impl_;
    const auto target = std::int64_t(std::floor(mediaTime / av_q2d(d.timeBase)));
    if (int result = avformat_seek_file(d.input.get(), d.streamIndex,
                                        std::numeric_limits<std::int64_t>::min(), target, target, 0);
        result < 0)
        // Media that cannot seek plays on from where it is.
        (void)result;
    avcodec_flush_buffers(d.codec.get());
    d.draining = false;
}

void MediaDecoder::skipBefore(double mediaTime) {
    impl_->skipBefore = mediaTime;
}

void MediaDecoder::setTimeOrigin(double mediaTime) {
    impl_->timeOrigin = mediaTime;
}

} // namespace tandrel::av
