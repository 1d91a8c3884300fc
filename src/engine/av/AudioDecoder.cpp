#include "engine/av/AudioDecoder.h"

#include "engine/av/FFmpegInput.h"
#include "engine/av/PacketTimeLine.h"
#include "media/ffmpeg/FFmpegLog.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <numeric>
#include <span>
#include <utility>

namespace tandrel::av {

namespace {

// Sound decoders need what comes before a time to decode it (AAC's overlapping frames and the
// priming packet at its start, MP3's bit reservoir): a restart reads from this much earlier and
// drops what comes before its time.
constexpr double prerollSeconds = 0.25;

// Times that go back more than this and stay there (a stream restarted or spliced; a frame or a
// stretch stamped off comes back to its place before it is decoded, see PacketTimeLine) are a break
// in the sound's clock, not sound repeated: cutting that much of it would cut the rest of the clip.
// A gap forward of any length is kept, as the pictures keep it.
constexpr double discontinuitySeconds = 10;

// atempo takes factors from 0.5 to 100: slower tempos are a chain of halvings.
std::string tempoFilters(double tempo) {
    std::string chain;
    while (tempo < 0.5) {
        chain += "atempo=0.5,";
        tempo /= 0.5;
    }
    if (std::abs(tempo - 1) > 1e-9)
        chain += "atempo=" + std::to_string(tempo) + ",";
    return chain;
}

// Drops the first `count` samples of `frame` (fewer than it holds) in place.
void dropLeadingSamples(AVFrame& frame, int count) {
    const auto format = AVSampleFormat(frame.format);
    const int bytes = av_get_bytes_per_sample(format);
    const bool planar = av_sample_fmt_is_planar(format);
    const int planes = planar ? frame.ch_layout.nb_channels : 1;
    const std::ptrdiff_t step = std::ptrdiff_t(count) * bytes * (planar ? 1 : frame.ch_layout.nb_channels);
    for (int i = 0; i < planes; ++i) {
        frame.extended_data[i] += step;
        if (i < AV_NUM_DATA_POINTERS)
            frame.data[i] = frame.extended_data[i];
    }
    frame.nb_samples -= count;
}

} // namespace

struct AudioDecoder::Impl {
    struct GraphFree {
        void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
    };

    std::function<bool()> interrupted;
    AudioFormat format;
    std::string url;
    InputPointer input;
    const AVCodec* decoder = nullptr;
    std::unique_ptr<AVCodecContext, CodecFree> codec;
    std::unique_ptr<AVFilterGraph, GraphFree> graph;
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    std::unique_ptr<AVPacket, PacketFree> packet{av_packet_alloc()};
    std::unique_ptr<AVFrame, FrameFree> frame{av_frame_alloc()};
    int streamIndex = -1;
    AVRational timeBase{1, 1};
    // The sound's packets, read with their times on one line.
    std::optional<PacketTimeLine> timeLine;
    double tempo = 1;
    // Output frames before this media time are dropped (a restart lands inside a decoded frame).
    double floor = 0;
    // Media time of the next output frame; unknown until the first decoded frame.
    std::optional<double> outputTime;
    bool inputEnded = false;
    // Samples still to drop before the first one fed after a restart (see alignedStart).
    std::int64_t toDrop = 0;
    // Media time where the next decoded sample belongs, by the samples decoded since the first
    // frame and the gaps and overlaps found since (see placeByItsTime).
    std::optional<double> decodedThrough;
    // Samples of silence still to feed before `held`, the frame after a gap in the sound's times;
    // samples still to cut of an overlap.
    std::int64_t silenceOwed = 0;
    std::int64_t overlapOwed = 0;
    std::unique_ptr<AVFrame, FrameFree> held{av_frame_alloc()};
    // An input that cannot seek, read as it comes.
    bool live = false;
    // No packet was read since the streams were: the reading stands at the input's start.
    bool unread = true;
    // Live: the packets of each other sound stream since the stream read gave its last, with their
    // earliest and latest times, by stream (see movedSoundSeconds); those of the stream the sound
    // moved to, still to decode.
    struct SoundElsewhere {
        double from = 0;
        double through = 0;
        std::deque<std::unique_ptr<AVPacket, PacketFree>> packets;
    };
    std::map<int, SoundElsewhere> soundElsewhere;
    std::deque<std::unique_ptr<AVPacket, PacketFree>> movedPackets;
    // Live: the sound moved to another stream and has given no frame there yet; the conversion
    // learns its format from the first.
    bool conversionStale = false;
    // Live: the earliest and latest times of the packets decoded since the sound moved, while none
    // of them gave sound (see conversionStale).
    std::optional<std::pair<double, double>> silentSinceMove;

    void open(StreamConnection* connection) {
        input = openInput(url, interrupted, AVMEDIA_TYPE_AUDIO, streamIndex, decoder, {}, connection);
        const AVCodecParameters& parameters = *input->streams[streamIndex]->codecpar;
        timeBase = input->streams[streamIndex]->time_base;
        // A frame of AAC, and about as long for codecs that do not say.
        const double frameSeconds = parameters.frame_size > 0 && parameters.sample_rate > 0
                                        ? double(parameters.frame_size) / parameters.sample_rate
                                        : 1024.0 / 48000;
        // Sound reads on over a join: the pictures end the item there.
        timeLine.emplace(*input, streamIndex, frameSeconds, false);
        live = input->pb && !(input->pb->seekable & AVIO_SEEKABLE_NORMAL);
        // Every sound stream of a live input is read: the sound may move to one the opening found
        // (it read past an encoder's restart), or back to one it left.
        if (live)
            for (AVStream* stream : std::span(input->streams, input->nb_streams))
                if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                    stream->discard = AVDISCARD_DEFAULT;
        openCodec();
    }

    // Live: keeps `p`, a packet of another stream than the one read, when it is sound, from one with
    // a time on; whether that shows the sound moved there (see movedSoundSeconds). The packets without
    // a time between (the frames a packet of the container held after its first) count by their
    // number alone, as a stream's whose times stopped: a few thousand are far more than a second.
    bool soundMovedTo(AVPacket& p) {
        constexpr std::size_t packetsKept = 4096;
        const AVStream& stream = *input->streams[p.stream_index];
        if (!live || stream.codecpar->codec_type != AVMEDIA_TYPE_AUDIO ||
            (p.pts == AV_NOPTS_VALUE && !soundElsewhere.contains(p.stream_index)))
            return false;
        SoundElsewhere& elsewhere = soundElsewhere[p.stream_index];
        if (p.pts != AV_NOPTS_VALUE) {
            const double time = double(p.pts) * av_q2d(stream.time_base);
            const bool first = elsewhere.packets.empty();
            elsewhere.from = first ? time : std::min(elsewhere.from, time);
            elsewhere.through = first ? time : std::max(elsewhere.through, time);
        }
        elsewhere.packets.emplace_back(av_packet_alloc());
        if (!elsewhere.packets.back())
            throw DecodeError("out of memory decoding sound");
        av_packet_move_ref(elsewhere.packets.back().get(), &p);
        return elsewhere.through - elsewhere.from >= movedSoundSeconds ||
               elsewhere.packets.size() >= packetsKept;
    }

    // Live: reads the sound from `stream` on, with a decoder of its own, from its packets kept.
    void followStream(int stream) {
        const AVCodec* found = avcodec_find_decoder(input->streams[stream]->codecpar->codec_id);
        if (!found)
            throw SourceNotFollowed(notFollowedReason());
        streamIndex = stream;
        decoder = found;
        timeBase = input->streams[stream]->time_base;
        movedPackets = std::move(soundElsewhere[stream].packets);
        soundElsewhere.clear();
        std::vector<AVPacket*> kept;
        for (const auto& held : movedPackets)
            kept.push_back(held.get());
        timeLine->moveToStream(*input, stream, kept);
        silentSinceMove.reset();
        conversionStale = true;
        try {
            openCodec();
        } catch (const DecodeError&) {
            throw SourceNotFollowed(notFollowedReason());
        }
    }

    std::string notFollowedReason() const {
        return "the sound of " + url + " moved to a stream that cannot be decoded";
    }

    // Live: `p`, of the stream the sound moved to, is to be decoded while none of the packets since
    // the move gave sound; throws SourceNotFollowed once they span movedSoundSeconds.
    void noteSilentSinceMove(const AVPacket& p) {
        if (!conversionStale || p.pts == AV_NOPTS_VALUE)
            return;
        const double time = double(p.pts) * av_q2d(timeBase);
        auto& [from, through] = silentSinceMove.emplace(silentSinceMove.value_or(std::pair(time, time)));
        from = std::min(from, time);
        through = std::max(through, time);
        if (through - from >= movedSoundSeconds)
            throw SourceNotFollowed(notFollowedReason());
    }

    // The next packet: the moved sound's kept ones first.
    int readPacket() {
        unread = false;
        if (movedPackets.empty())
            return timeLine->read(*input, *packet);
        av_packet_move_ref(packet.get(), movedPackets.front().get());
        movedPackets.pop_front();
        return 0;
    }

    // Live, the first frame decoded after the sound moved: the conversion takes its format, and so
    // does the stream's header, which a later restart opens its decoder with.
    void convertWhatMoved() {
        if (!std::exchange(conversionStale, false))
            return;
        avcodec_parameters_from_context(input->streams[streamIndex]->codecpar, codec.get());
        try {
            buildGraph();
        } catch (const DecodeError&) {
            throw SourceNotFollowed(notFollowedReason());
        }
    }

    // A decoder as new: a flushed one keeps state that the next decode from the start reads (the
    // AAC decoder's first frames came out slightly off after a second return to the start).
    void openCodec() {
        const AVStream& stream = *input->streams[streamIndex];
        codec.reset(avcodec_alloc_context3(decoder));
        if (!codec || avcodec_parameters_to_context(codec.get(), stream.codecpar) < 0)
            throw DecodeError("cannot decode the sound of " + url);
        // The decoder drops the priming samples the container marks, and moves the times of what
        // it keeps by as much: it needs the packets' time base for that.
        codec->pkt_timebase = stream.time_base;
        if (avcodec_open2(codec.get(), decoder, nullptr) < 0)
            throw DecodeError("cannot decode the sound of " + url);
    }

    void buildGraph() {
        graph.reset(avfilter_graph_alloc());
        char layout[64] = {};
        av_channel_layout_describe(&codec->ch_layout, layout, sizeof layout);
        const std::string sourceArguments = "time_base=1/" + std::to_string(codec->sample_rate) +
                                            ":sample_rate=" + std::to_string(codec->sample_rate) +
                                            ":sample_fmt=" + av_get_sample_fmt_name(codec->sample_fmt) +
                                            ":channel_layout=" + layout;
        const std::string channels = format.channels == 1 ? "mono" : "stereo";
        const std::string chain = tempoFilters(tempo) + "aresample=" + std::to_string(format.sampleRate) +
                                  ",aformat=sample_fmts=flt:channel_layouts=" + channels;
        if (avfilter_graph_create_filter(&source, avfilter_get_by_name("abuffer"), "in",
                                         sourceArguments.c_str(), nullptr, graph.get()) < 0 ||
            avfilter_graph_create_filter(&sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr,
                                         graph.get()) < 0)
            throw DecodeError("cannot set up the sound's conversion");
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        outputs->name = av_strdup("in");
        outputs->filter_ctx = source;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink;
        const int parsed = avfilter_graph_parse_ptr(graph.get(), chain.c_str(), &inputs, &outputs, nullptr);
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        if (parsed < 0 || avfilter_graph_config(graph.get(), nullptr) < 0)
            throw DecodeError("cannot set up the sound's conversion");
    }

    // Where the first sound fed after a restart decoding from `time` starts: on a sample the
    // decode from the stream's start converts too (the two rates' samples meet every
    // rate / gcd(rates) input samples), so that the conversion's samples fall where they fall in an
    // uninterrupted decode; a conversion started between them reads the sound a fraction of a
    // sample off. Sets the samples to drop to get there.
    double alignedStart(double time) {
        const int inRate = codec->sample_rate;
        const std::int64_t period = inRate / std::gcd(inRate, format.sampleRate);
        const AVStream& stream = *input->streams[streamIndex];
        const double origin =
            stream.start_time == AV_NOPTS_VALUE ? 0 : double(stream.start_time) * av_q2d(timeBase);
        const std::int64_t sample = std::llround((time - origin) * inRate);
        toDrop = ((-sample) % period + period) % period;
        return time + double(toDrop) / inRate;
    }

    // Sound plays at its own times, as pictures do: a frame that starts later than the samples
    // before it end follows a gap (packets dropped or lost to damage, a pause in the recording),
    // which plays as silence; one that starts earlier overlaps them, and loses what it overlaps,
    // as do the frames after it until the overlap is cut whole. Differences under half a frame (or
    // two ticks of the time base) are the rounding of the container's times, and are not followed:
    // continuous sound stays sample for sample. A jump back beyond discontinuitySeconds is not
    // followed either: the line goes on from the frame's time with nothing owed, so the sound stays
    // sample for sample across it. Returns false when `decoded` is all overlap.
    bool placeByItsTime(AVFrame& decoded) {
        const double rate = codec->sample_rate;
        const bool timed = decoded.best_effort_timestamp != AV_NOPTS_VALUE;
        const double time = double(decoded.best_effort_timestamp) * av_q2d(timeBase);
        if (!decodedThrough || (timed && time < *decodedThrough - discontinuitySeconds)) {
            decodedThrough = timed ? time : 0;
            overlapOwed = 0;
        } else if (timed && overlapOwed == 0) {
            const double jitter = std::max(decoded.nb_samples / rate / 2, 2 * av_q2d(timeBase));
            const double late = time - *decodedThrough;
            if (late > jitter) {
                silenceOwed = std::llround(late * rate);
                decodedThrough = time;
            } else if (late < -jitter) {
                overlapOwed = std::llround(-late * rate);
            }
        }
        const auto cut = int(std::min<std::int64_t>(overlapOwed, decoded.nb_samples));
        overlapOwed -= cut;
        if (cut == decoded.nb_samples)
            return false;
        dropLeadingSamples(decoded, cut);
        *decodedThrough += decoded.nb_samples / rate;
        return true;
    }

    // Feeds at most a conversion's step of the silence owed, in the format the graph takes.
    void feedSilence() {
        constexpr std::int64_t step = 4096;
        std::unique_ptr<AVFrame, FrameFree> silence{av_frame_alloc()};
        if (!silence)
            throw DecodeError("out of memory decoding sound");
        silence->format = codec->sample_fmt;
        silence->sample_rate = codec->sample_rate;
        silence->nb_samples = int(std::min(silenceOwed, step));
        if (av_channel_layout_copy(&silence->ch_layout, &codec->ch_layout) < 0 ||
            av_frame_get_buffer(silence.get(), 0) < 0)
            throw DecodeError("out of memory decoding sound");
        av_samples_set_silence(silence->extended_data, 0, silence->nb_samples, silence->ch_layout.nb_channels,
                               AVSampleFormat(silence->format));
        silenceOwed -= silence->nb_samples;
        if (av_buffersrc_add_frame(source, silence.get()) < 0)
            throw DecodeError("cannot convert the sound");
    }

    // Feeds one decoded frame, or a step of silence before one, or the end into the graph; false
    // when the input has ended.
    bool feed() {
        while (!inputEnded) {
            if (silenceOwed > 0) {
                feedSilence();
                return true;
            }
            if (held->nb_samples > 0) {
                if (av_buffersrc_add_frame(source, held.get()) < 0)
                    throw DecodeError("cannot convert the sound");
                return true;
            }
            const int received = avcodec_receive_frame(codec.get(), frame.get());
            if (received == 0) {
                convertWhatMoved();
                if (!outputTime && frame->best_effort_timestamp != AV_NOPTS_VALUE)
                    outputTime = alignedStart(double(frame->best_effort_timestamp) * av_q2d(timeBase));
                if (!placeByItsTime(*frame)) {
                    av_frame_unref(frame.get());
                    continue;
                }
                const auto dropped = int(std::min<std::int64_t>(toDrop, frame->nb_samples));
                toDrop -= dropped;
                if (dropped == frame->nb_samples) {
                    av_frame_unref(frame.get());
                    continue;
                }
                dropLeadingSamples(*frame, dropped);
                frame->pts = AV_NOPTS_VALUE;
                av_frame_move_ref(held.get(), frame.get());
                continue;
            }
            if (received == AVERROR_EOF) {
                inputEnded = true;
                if (av_buffersrc_add_frame(source, nullptr) < 0)
                    throw DecodeError("cannot convert the sound");
                return false;
            }
            const int read = readPacket();
            if (read < 0) {
                avcodec_send_packet(codec.get(), nullptr);
                continue;
            }
            if (packet->stream_index == streamIndex) {
                soundElsewhere.clear();
                noteSilentSinceMove(*packet);
                avcodec_send_packet(codec.get(), packet.get());
            } else if (const int other = packet->stream_index; soundMovedTo(*packet)) {
                followStream(other);
            }
            av_packet_unref(packet.get());
        }
        return false;
    }
};

AudioDecoder::AudioDecoder(const std::string& url, std::function<bool()> interrupted, AudioFormat format,
                           std::shared_ptr<StreamConnection> connection)
    : impl_(std::make_unique<Impl>()) {
    routeFFmpegLog();
    impl_->interrupted = std::move(interrupted);
    impl_->format = format;
    impl_->url = url;
    impl_->open(connection.get());
    impl_->buildGraph();
}

AudioDecoder::~AudioDecoder() = default;

double AudioDecoder::origin(std::optional<double> start) const {
    return itemOrigin(*impl_->input, start);
}

void AudioDecoder::restart(double mediaTime, double tempo) {
    Impl& d = *impl_;
    // Anywhere up to the time itself will do (what comes before it is dropped): an index with
    // nothing as early as the preroll (AVI's, before its start) still lands. Where the seek lands
    // nowhere the reading starts over from the start; media that cannot seek at all (a live
    // stream) reads on from where it is, unsought: FFmpeg's own seek in a stream without an index
    // (FLV) reads ahead and drops what it passes.
    const std::int64_t start = d.input->start_time == AV_NOPTS_VALUE ? 0 : d.input->start_time;
    // A network source's first start, at or before where its reading stands, needs no seek: that
    // would ask the host for its first part again.
    const bool standsThere =
        d.unread && !namesLocalMedia(d.url) && mediaTime - prerollSeconds <= double(start) / AV_TIME_BASE;
    if (!d.live && !standsThere && d.timeLine->seek(*d.input, mediaTime - prerollSeconds, mediaTime) < 0)
        (void)avformat_seek_file(d.input.get(), -1, std::numeric_limits<std::int64_t>::min(), start, start,
                                 0);
    d.timeLine->reset();
    d.openCodec();
    d.tempo = tempo;
    d.floor = mediaTime;
    d.outputTime.reset();
    d.toDrop = 0;
    d.decodedThrough.reset();
    d.silenceOwed = 0;
    d.overlapOwed = 0;
    av_frame_unref(d.held.get());
    d.inputEnded = false;
    d.buildGraph();
}

std::optional<AudioChunk> AudioDecoder::next() {
    Impl& d = *impl_;
    const int channels = d.format.channels;
    const double frameSeconds = d.tempo / d.format.sampleRate;
    for (;;) {
        const int pulled = av_buffersink_get_frame(d.sink, d.frame.get());
        if (pulled == AVERROR(EAGAIN)) {
            // Once the input has ended the graph hands out what it kept back, then its end.
            d.feed();
            continue;
        }
        if (pulled < 0)
            return std::nullopt;
        const auto* samples = reinterpret_cast<const float*>(d.frame->data[0]);
        std::size_t frames = std::size_t(d.frame->nb_samples);
        std::size_t skip = 0;
        double time = d.outputTime.value_or(d.floor);
        if (time < d.floor - frameSeconds / 2)
            skip = std::min(frames, std::size_t(std::llround((d.floor - time) / frameSeconds)));
        AudioChunk chunk{time + double(skip) * frameSeconds,
                         std::vector<float>(samples + skip * std::size_t(channels),
                                            samples + frames * std::size_t(channels))};
        d.outputTime = time + double(frames) * frameSeconds;
        av_frame_unref(d.frame.get());
        if (!chunk.samples.empty())
            return chunk;
    }
}

} // namespace tandrel::av
