/*
 * Opens an RTSP or RTP session through FFmpeg and copies its picture and sound packets into an
 * MPEG-TS or NUT stream held in memory. start picks the container, mirrors each copied stream into
 * the copy and writes the copy's header into header_. The copy's writes all go through keep, which
 * appends to whatever into_ points at while a call writes. read hands the header out first, then
 * pulls session packets until a copied one yields bytes.
 */
#include "engine/av/SessionStream.h"

#include "engine/av/FFmpegInput.h"
#include "media/ffmpeg/StreamLength.h"

#include <algorithm>

namespace tandrel::av {

namespace {

constexpr int copyBufferBytes = 64 << 10;

// A session with any shown stream outside this list is copied as NUT as a whole.
bool mpegTsCarries(AVCodecID codec) {
    switch (codec) {
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_HEVC:
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_AAC_LATM:
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_AC3:
    case AV_CODEC_ID_EAC3:
    case AV_CODEC_ID_OPUS:
        return true;
    default:
        return false;
    }
}

} // namespace

bool SessionStream::opens(const std::string& url) {
    const std::string scheme = urlScheme(url);
    return scheme == "rtsp" || scheme == "rtsps" || scheme == "rtp";
}

int SessionStream::open(const std::string& url, const AVIOInterruptCB& interrupt,
                        std::unique_ptr<SessionStream>& opened) {
    // `opened` is set only on success; on failure the stream is destroyed here, freeing whatever
    // start had allocated.
    std::unique_ptr<SessionStream> stream(new SessionStream);
    const int started = stream->start(url, interrupt);
    if (started >= 0)
        opened = std::move(stream);
    return started;
}

int SessionStream::start(const std::string& url, const AVIOInterruptCB& interrupt) {
    session_ = avformat_alloc_context();
    if (!session_)
        return AVERROR(ENOMEM);
    session_->interrupt_callback = interrupt;
    AVDictionary* options = nullptr;
    setOpeningOptions(&options, url);
    int result = avformat_open_input(&session_, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0 || (result = readStreamInfo(*session_)) < 0)
        return result;

    bool mpegTs = true;
    for (unsigned i = 0; i < session_->nb_streams; ++i) {
        const AVCodecParameters& parameters = *session_->streams[i]->codecpar;
        // A stream of a codec FFmpeg does not know could be decoded from no copy either.
        const bool shown =
            (parameters.codec_type == AVMEDIA_TYPE_VIDEO || parameters.codec_type == AVMEDIA_TYPE_AUDIO) &&
            parameters.codec_id != AV_CODEC_ID_NONE;
        // 0 only marks the stream as one to copy; the loop below replaces it with the copy's
        // index.
        copied_.push_back(shown ? 0 : -1);
        mpegTs = mpegTs && (!shown || mpegTsCarries(parameters.codec_id));
    }
    if (avformat_alloc_output_context2(&copy_, nullptr, mpegTs ? "mpegts" : "nut", nullptr) < 0)
        return AVERROR(ENOMEM);
    for (unsigned i = 0; i < session_->nb_streams; ++i) {
        if (copied_[i] < 0)
            continue;
        AVStream* stream = avformat_new_stream(copy_, nullptr);
        if (!stream || avcodec_parameters_copy(stream->codecpar, session_->streams[i]->codecpar) < 0)
            return AVERROR(ENOMEM);
        // A zero tag lets the copy's muxer choose its own tag rather than keep the session's.
        stream->codecpar->codec_tag = 0;
        stream->time_base = session_->streams[i]->time_base;
        copied_[i] = stream->index;
    }
    if (copy_->nb_streams == 0)
        return AVERROR_STREAM_NOT_FOUND;
    auto* buffer = static_cast<unsigned char*>(av_malloc(copyBufferBytes));
    copy_->pb =
        buffer ? avio_alloc_context(buffer, copyBufferBytes, 1, this, nullptr, keep, nullptr) : nullptr;
    if (!copy_->pb) {
        av_free(buffer);
        return AVERROR(ENOMEM);
    }
    // Each packet's bytes go out as it is copied: a decoder waits for none of the next.
    copy_->flush_packets = 1;
    // into_ is cleared straight after, so later writes outside a call are dropped by keep.
    into_ = &header_;
    result = avformat_write_header(copy_, nullptr);
    avio_flush(copy_->pb);
    into_ = nullptr;
    // avformat_write_header may return a positive value on success; callers see 0.
    return std::min(result, 0);
}

SessionStream::~SessionStream() {
    if (copy_) {
        // avio_context_free leaves the buffer alone, so it is freed here first.
        if (copy_->pb)
            av_freep(&copy_->pb->buffer);
        avio_context_free(&copy_->pb);
        avformat_free_context(copy_);
    }
    avformat_close_input(&session_);
}

// Always reports every byte taken, even when into_ is null and they are dropped.
int SessionStream::keep(void* opaque, std::uint8_t* bytes, int size) {
    auto& stream = *static_cast<SessionStream*>(opaque);
    if (stream.into_)
        stream.into_->insert(stream.into_->end(), bytes, bytes + size);
    return size;
}

int SessionStream::read(std::vector<std::uint8_t>& into) {
    const std::size_t before = into.size();
    into.insert(into.end(), header_.begin(), header_.end());
    header_.clear();
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        return AVERROR(ENOMEM);
    into_ = &into;
    int result = 0;
    // `before` was taken ahead of the header, so a read that delivers the header returns it alone.
    // Packets of uncopied streams, refused ones, or ones the muxer holds back add nothing and the
    // loop goes on.
    while (into.size() == before) {
        result = av_read_frame(session_, packet);
        if (result < 0)
            break;
        const int stream =
            unsigned(packet->stream_index) < copied_.size() ? copied_[packet->stream_index] : -1;
        if (stream >= 0) {
            av_packet_rescale_ts(packet, session_->streams[packet->stream_index]->time_base,
                                 copy_->streams[stream]->time_base);
            packet->stream_index = stream;
            // The session's byte position has no meaning in the copy.
            packet->pos = -1;
            // A packet the copy refuses (its time out of order) is lost alone, as a damaged one is.
            av_write_frame(copy_, packet);
            avio_flush(copy_->pb);
        }
        av_packet_unref(packet);
    }
    into_ = nullptr;
    av_packet_free(&packet);
    // Any bytes win over the error that ended the loop; the error comes back only when nothing was
    // added.
    return into.size() > before ? int(into.size() - before) : result;
}

} // namespace tandrel::av
