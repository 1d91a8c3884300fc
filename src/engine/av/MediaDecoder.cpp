#include "engine/av/MediaDecoder.h"

#include "engine/av/Deinterlacer.h"
#include "engine/av/FFmpegInput.h"
#include "engine/av/HardwareDecoding.h"
#include "engine/av/LeadingPictures.h"
#include "engine/av/PacketTimeLine.h"
#include "engine/av/PictureFromFrame.h"
#include "media/ffmpeg/FFmpegLog.h"
#include "media/ffmpeg/StreamLength.h"
#include "model/foundation/HostClock.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <utility>

namespace tandrel::av {

namespace {

// Times closer than this are one instant (container time bases are not decimal).
constexpr double sameTime = 1e-6;
// A seek that landed late goes back this far first, twice as far each time after.
constexpr double initialBackoff = 1.0;
// Pictures whose times go back further than this start another file joined on.
constexpr double joinedTimeBack = 0.5;

std::atomic<int> largestPictureSide{0};

// Throws when a picture of width × height could not be shown.
void requireShowableSize(const std::string& url, int width, int height) {
    const int largest = largestPictureSide.load();
    if (largest > 0 && (width > largest || height > largest))
        throw DecodeError(url + " has pictures of " + std::to_string(width) + " x " + std::to_string(height) +
                          " pixels, larger than the " + std::to_string(largest) +
                          " pixels a side this player can show");
}

// Throws when the header gives pictures of no video track that could be shown: reading the streams
// may decode a first picture, which for a very large one takes long.
void requireShowableHeader(const std::string& url, const AVFormatContext& context) {
    const AVCodecParameters* tooLarge = nullptr;
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVStream& stream = *context.streams[i];
        const AVCodecParameters& parameters = *stream.codecpar;
        if (parameters.codec_type != AVMEDIA_TYPE_VIDEO ||
            (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) || parameters.width <= 0 ||
            parameters.height <= 0)
            continue;
        const int largest = largestPictureSide.load();
        if (largest <= 0 || (parameters.width <= largest && parameters.height <= largest))
            return;
        tooLarge = &parameters;
    }
    if (tooLarge)
        requireShowableSize(url, tooLarge->width, tooLarge->height);
}

} // namespace

struct MediaDecoder::Impl {
    // The owner's interruption, and the reading of a live input given up (see SourceNotFollowed).
    std::function<bool()> interrupted;
    // An input that cannot seek, read as it comes.
    bool live = false;
    // Live: the last progress of the reading while a picture is waited for (none while none is),
    // whether a key packet of the stream has been read since the input was opened or moved, and
    // whether the reading went without progress for unfollowedSeconds (see SourceNotFollowed).
    std::optional<std::chrono::nanoseconds> progressedAt;
    bool keyRead = false;
    bool notFollowed = false;
    std::string url;
    std::optional<FileVersion> version;
    InputPointer input;
    // The video track's packets, read with their times on one line.
    std::optional<PacketTimeLine> timeLine;
    std::unique_ptr<AVCodecContext, CodecFree> codec;
    std::unique_ptr<AVPacket, PacketFree> packet{av_packet_alloc()};
    std::unique_ptr<AVFrame, FrameFree> frame{av_frame_alloc()};
    std::unique_ptr<AVFrame, FrameFree> downloaded{av_frame_alloc()};
    std::unique_ptr<AVFrame, FrameFree> deinterlaced{av_frame_alloc()};
    // From the first picture flagged interlaced on (or from the start, where the stream says so):
    // containers may call interlaced video progressive.
    std::unique_ptr<Deinterlacer> deinterlacer;
    int streamIndex = -1;
    AVRational timeBase{1, 1};
    MediaFacts facts;
    double timeOrigin = 0;
    double skipBefore = -std::numeric_limits<double>::infinity();
    // The latest two times of packets read since the last seek that are still no later than
    // skipBefore, the latest first.
    double latestBeforeSkip = -std::numeric_limits<double>::infinity();
    double secondBeforeSkip = -std::numeric_limits<double>::infinity();
    // What isUnwanted said of the last packet with a time.
    bool lastUnwanted = false;
    // The target of the last seek until its first picture is decoded (infinite after).
    double landing = std::numeric_limits<double>::infinity();
    // Deinterlacing: the seek's first picture is no later than its target, and whether the one
    // showing there comes after it is still unknown.
    bool landingUndecided = false;
    // Deinterlacing: the latest two pictures decoded no later than skipBefore, kept back from the
    // deinterlacer until a later one shows which of them the wanted picture's deinterlacing reads.
    std::deque<std::unique_ptr<AVFrame, FrameFree>> keptBack;
    // How far before its target a seek that landed late goes next.
    double backoff = initialBackoff;
    // Nothing has been read since the input was opened or went back to its first byte.
    bool atStart = true;
    // A seek went somewhere into the stream: packets before its first key packet refer to
    // pictures that were not decoded (a transport stream's seek lands anywhere), and are not sent.
    bool awaitingKey = false;
    bool draining = false;
    // The data the decoder failed on since it last gave a picture (what it held, and the span of
    // its times), the latest failure, and whether it gave any picture since the input was opened.
    std::int64_t failedBytes = 0;
    double failedFrom = std::numeric_limits<double>::infinity();
    double failedThrough = -std::numeric_limits<double>::infinity();
    int latestFailure = 0;
    bool decodedAny = false;
    // Why the data could not be read on, while the decoder hands out what it holds.
    int readFailure = 0;
    double dataEnd = -std::numeric_limits<double>::infinity();
    // The latest picture decoded, held until the next one gives its duration.
    std::shared_ptr<VideoPicture> pending;
    // A bare stream (raw H.264, HEVC, MPEG video) carries no times, as its first picture shows:
    // its pictures follow each other from the start, each lasting its packet's or its nominal
    // length; a seek reads from the latest key picture decoded before its target, else from the
    // start.
    bool untimed = false;
    // The header gives no start time: until the first picture tells, the stream may be untimed.
    bool mayBeUntimed = false;
    // Pictures decoded since the input went back to its first byte.
    std::int64_t decodedSinceStart = 0;
    // Untimed: the time of the next picture decoded, in time base ticks.
    std::int64_t untimedNext = 0;
    // Untimed: a key picture read, by its time in decoding order and its byte.
    struct KeyPlace {
        std::int64_t decodingTime = 0;
        std::int64_t position = 0;
    };
    // Untimed: the key pictures read so far, by the time they show: a seek past one of them reads
    // from there rather than from the start. Animated PNG calls every picture a key, though each is
    // drawn over the one before: it has none past its first.
    std::map<std::int64_t, KeyPlace> untimedKeys;
    bool keysIndependent = true;
    // Untimed: how far the stream's packets were read in decoding order for their key pictures, in
    // time base ticks, and the latest key picture read so.
    std::int64_t scannedThrough = 0;
    KeyPlace scannedKey;
    // Untimed: a reading of packets in decoding order for their key pictures, from a key whose time
    // in decoding order is known (see readForKeys).
    struct KeyReading {
        explicit KeyReading(KeyPlace from, AVCodecID codec)
            : time(from.decodingTime), key(from), leading(codec) {}
        // The time of the next packet in decoding order.
        std::int64_t time;
        KeyPlace key;
        LeadingPictures leading;
        // How much later than its place in decoding order the latest key shows; none once noted.
        std::optional<std::int64_t> keyLeads;
    };
    // The packets the decoder reads from the stream's first byte, or from a key picture read so, are
    // such a reading, until it seeks elsewhere.
    std::optional<KeyReading> decodingReading;
    // Timed: the latest time of a picture handed out since the last seek, and whether a picture
    // since showed that another file's pictures were joined on after it.
    std::int64_t latestShown = AV_NOPTS_VALUE;
    bool joined = false;
    // Timed: the time of the picture after the latest one decoded, for a picture that comes without
    // one (the pictures a decoder holds back to the end of a stream timed by decoding order only, as
    // AVI's are).
    std::int64_t nextTime = AV_NOPTS_VALUE;

    double mediaTime(std::int64_t value) const { return double(value) * av_q2d(timeBase); }

    void open(const std::string& url, int threads, StreamConnection* connection) {
        const AVCodec* decoder = nullptr;
        this->url = url;
        version = localFileVersion(url);
        input = openInput(
            url, interrupted, AVMEDIA_TYPE_VIDEO, streamIndex, decoder,
            [&](const AVFormatContext& header) { requireShowableHeader(url, header); }, connection);
        AVFormatContext* context = input.get();
        const AVStream& stream = *context->streams[streamIndex];

        requireShowableSize(url, stream.codecpar->width, stream.codecpar->height);
        codec.reset(avcodec_alloc_context3(decoder));
        if (!codec || avcodec_parameters_to_context(codec.get(), stream.codecpar) < 0)
            throw DecodeError("cannot set up the decoder of " + url);
        codec->thread_count = threads;
        useHardwareDecoding(*codec);
        if (int result = avcodec_open2(codec.get(), decoder, nullptr); result < 0)
            throw DecodeError("cannot open the decoder of " + url + ": " + errorText(result));

        timeBase = stream.time_base;
        keysIndependent = stream.codecpar->codec_id != AV_CODEC_ID_APNG;
        mayBeUntimed = stream.start_time == AV_NOPTS_VALUE;
        startReadingForKeys();
        facts.timescale = stream.time_base.num == 1 ? stream.time_base.den : 600;
        // The rate the pictures' times come at: a header may give the field rate, or a rate its
        // pictures do not keep (a picture every other period).
        const AVRational rate = av_guess_frame_rate(context, context->streams[streamIndex], nullptr);
        if (rate.num > 0 && rate.den > 0)
            facts.frameDuration = av_q2d(av_inv_q(rate));
        timeLine.emplace(*context, streamIndex, facts.frameDuration, true);
        live = context->pb && !(context->pb->seekable & AVIO_SEEKABLE_NORMAL);
        facts.start = mediaStart(*context);
        if (const std::optional<double> length = streamLength(*context, stream)) {
            facts.duration = *length;
            facts.trackLengthKnown = true;
        } else {
            facts.duration = fileLength(*context).value_or(std::numeric_limits<double>::infinity());
        }
        // Without the track's own length, the other streams' times tell a file cut off from one
        // whose sound runs on: they are read, not decoded.
        if (!facts.trackLengthKnown)
            for (unsigned i = 0; i < context->nb_streams; ++i)
                context->streams[i]->discard = AVDISCARD_DEFAULT;
        const AVFieldOrder fields = stream.codecpar->field_order;
        if (fields != AV_FIELD_PROGRESSIVE && fields != AV_FIELD_UNKNOWN)
            deinterlacer = std::make_unique<Deinterlacer>(timeBase);
        facts.highDynamicRange = stream.codecpar->color_trc == AVCOL_TRC_SMPTE2084 ||
                                 stream.codecpar->color_trc == AVCOL_TRC_ARIB_STD_B67;
    }

    // Feeds packets until the decoder has a frame; false at the end of the stream.
    bool receiveFrame() {
        for (;;) {
            const int received = avcodec_receive_frame(codec.get(), frame.get());
            if (received == 0) {
                forgetFailures();
                decodedAny = true;
                return true;
            }
            if (received == AVERROR_EOF || draining) {
                if (received != AVERROR_EOF)
                    latestFailure = received;
                requireDecodable();
                return false;
            }
            // As for a packet sent below.
            if (received != AVERROR(EAGAIN)) {
                noteFailure(received, nullptr);
                continue;
            }
            const int read = timeLine->read(*input, *packet);
            atStart = false;
            // Data that cannot be read (garbage giving a frame a size past the end, a stream that
            // broke off) ends the stream as its end does: the pictures the decoder holds are still
            // handed out, and then the failure is told (see nextPicture).
            if (read < 0) {
                if (read != AVERROR_EOF && !(input->pb && avio_feof(input->pb)))
                    readFailure = read;
                if (decodingReading)
                    noteKey(*decodingReading);
                drain();
                continue;
            }
            dropNoTimeOffsets(*packet);
            noteDataEnd(*packet);
            if (packet->stream_index == streamIndex)
                noteProgressTowardsKey(*packet);
            if (packet->stream_index == streamIndex && awaitingKey && !(packet->flags & AV_PKT_FLAG_KEY)) {
                av_packet_unref(packet.get());
                continue;
            }
            if (packet->stream_index == streamIndex && decodingReading)
                readForKeys(*decodingReading, *packet);
            if (packet->stream_index == streamIndex) {
                awaitingKey = false;
                codec->skip_frame = isUnwanted(*packet) ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
                if (const int sent = avcodec_send_packet(codec.get(), packet.get()); sent < 0)
                    noteFailure(sent, packet.get());
            }
            av_packet_unref(packet.get());
        }
    }

    // A damaged packet loses its pictures, not the stream, whatever the decoder calls the damage
    // (Theora: "operation not permitted"; ProRes: a frame header of a kind it does not support; a
    // picture it has no memory for): the decoder decodes on from the next, and only the end of the
    // data ends the stream, however long the damage runs. A stream of which no picture has decoded
    // yet cannot be decoded once the data it failed on holds more than `undecodableBytes` or spans
    // more than `undecodableSeconds` of its times, or at its end: it is given up rather than read
    // on (a live stream has no end). The bound is one of data, not of pictures: a run of hundreds
    // of damaged pictures at the start of a clip whose later ones decode is read through.
    void noteFailure(int error, const AVPacket* failed) {
        constexpr std::int64_t undecodableBytes = std::int64_t(1) << 30;
        constexpr double undecodableSeconds = 60;
        latestFailure = error;
        if (failed) {
            failedBytes += failed->size;
            if (failed->pts != AV_NOPTS_VALUE) {
                failedFrom = std::min(failedFrom, mediaTime(failed->pts));
                failedThrough = std::max(failedThrough, mediaTime(failed->pts));
            }
        }
        if (!decodedAny &&
            (failedBytes >= undecodableBytes || failedThrough - failedFrom >= undecodableSeconds))
            throw DecodeError("cannot decode the pictures of " + url + ": " + errorText(error));
    }

    void requireDecodable() const {
        if (!decodedAny && latestFailure != 0)
            throw DecodeError("cannot decode the pictures of " + url + ": " + errorText(latestFailure));
    }

    void forgetFailures() {
        failedBytes = 0;
        failedFrom = std::numeric_limits<double>::infinity();
        failedThrough = -std::numeric_limits<double>::infinity();
        latestFailure = 0;
    }

    // No more packets go to the decoder: it hands out the pictures it holds, then ends.
    void drain() {
        draining = true;
        avcodec_send_packet(codec.get(), nullptr);
    }

    static void dropNoTimeOffsets(AVPacket& p) {
        for (std::int64_t* time : {&p.pts, &p.dts})
            if (isNoTime(*time))
                *time = AV_NOPTS_VALUE;
    }

    void noteDataEnd(const AVPacket& p) {
        if (p.pts == AV_NOPTS_VALUE)
            return;
        const AVRational base = input->streams[p.stream_index]->time_base;
        dataEnd = std::max(dataEnd, double(p.pts + std::max<std::int64_t>(p.duration, 0)) * av_q2d(base));
    }

    // A picture is not wanted when one read before it shows later and still no later than
    // skipBefore: it is covered before the wanted time comes; deinterlacing, when two such were read
    // (the wanted picture's deinterlacing reads the one before it). Packet durations cannot tell
    // (they are the nominal length in variable-rate media, the decoding step in others).
    bool isUnwanted(const AVPacket& p) {
        // A packet without a time (a picture's second field) goes as its picture's first went.
        if (p.pts == AV_NOPTS_VALUE)
            return deinterlacer && lastUnwanted;
        const double time = mediaTime(p.pts);
        lastUnwanted = time < (deinterlacer ? secondBeforeSkip : latestBeforeSkip);
        if (time <= skipBefore && time > latestBeforeSkip) {
            secondBeforeSkip = latestBeforeSkip;
            latestBeforeSkip = time;
        } else if (time <= skipBefore && time > secondBeforeSkip && time < latestBeforeSkip) {
            secondBeforeSkip = time;
        }
        return lastUnwanted;
    }

    // The next decoded frame, in memory; none at the end.
    AVFrame* decodedFrame() {
        if (!receiveFrame())
            return nullptr;
        // A stream whose header gives no start and whose first picture has a time has it from the
        // parser's guess, which the picture the decoder holds back to the end goes without.
        if (decodedSinceStart++ == 0 && (frame->best_effort_timestamp == AV_NOPTS_VALUE || mayBeUntimed))
            untimed = true;
        if (untimed) {
            timeUntimed(*frame);
        } else {
            timeAfterPrevious(*frame);
        }
        if (!frame->hw_frames_ctx)
            return frame.get();
        av_frame_unref(downloaded.get());
        if (av_hwframe_transfer_data(downloaded.get(), frame.get(), 0) < 0 ||
            av_frame_copy_props(downloaded.get(), frame.get()) < 0)
            throw DecodeError("cannot read a picture back from the video decoder");
        av_frame_unref(frame.get());
        return downloaded.get();
    }

    // Gives a picture of a bare stream the time after the one before it.
    void timeUntimed(AVFrame& decoded) {
        decoded.best_effort_timestamp = untimedNext;
        untimedNext += ticksOf(decoded);
    }

    // Gives a picture without a time the time after the one before it.
    void timeAfterPrevious(AVFrame& decoded) {
        if (decoded.best_effort_timestamp == AV_NOPTS_VALUE)
            decoded.best_effort_timestamp = nextTime;
        if (decoded.best_effort_timestamp != AV_NOPTS_VALUE)
            nextTime = decoded.best_effort_timestamp + ticksOf(decoded);
    }

    // How long `decoded` lasts in time base ticks: its packet's duration, else the nominal one.
    std::int64_t ticksOf(const AVFrame& decoded) const { return ticksLasting(decoded.pkt_duration); }
    std::int64_t ticksLasting(std::int64_t packetDuration) const {
        return packetDuration > 0
                   ? packetDuration
                   : std::max<std::int64_t>(1, std::llround(facts.frameDuration / av_q2d(timeBase)));
    }

    // Hands `decoded` to the deinterlacer, or keeps it back while it may be too early to be read by
    // the deinterlacing of the picture at skipBefore: deinterlacing the pictures a seek passes on
    // its way to its target would be wasted, and is most of what such a seek costs. Null: the
    // stream ended.
    void deinterlace(AVFrame* decoded) {
        if (decoded && decoded->best_effort_timestamp != AV_NOPTS_VALUE &&
            mediaTime(decoded->best_effort_timestamp) <= skipBefore + sameTime) {
            if (keptBack.size() == 2)
                keptBack.pop_front();
            keptBack.emplace_back(av_frame_alloc());
            if (!keptBack.back())
                throw DecodeError("out of memory decoding");
            av_frame_move_ref(keptBack.back().get(), decoded);
            return;
        }
        for (const auto& kept : keptBack)
            deinterlacer->push(*kept);
        keptBack.clear();
        if (decoded)
            deinterlacer->push(*decoded);
        else
            deinterlacer->finish();
    }

    // The next frame to show, deinterlaced when it is flagged interlaced; none at the end.
    const AVFrame* frameToShow() {
        for (;;) {
            if (deinterlacer) {
                if (deinterlacer->pull(*deinterlaced))
                    return deinterlaced.get();
                if (deinterlacer->isDrained())
                    return nullptr;
            }
            AVFrame* decoded = decodedFrame();
            if (!deinterlacer) {
                if (!decoded || !decoded->interlaced_frame)
                    return decoded;
                deinterlacer = std::make_unique<Deinterlacer>(timeBase);
                // A seek under way skipped pictures the deinterlacer reads: it starts over.
                if (std::isfinite(landing)) {
                    seekTo(landing);
                    continue;
                }
            }
            // A seek that landed late is told by the pictures decoded: deinterlacing them first
            // would decode the pictures after them too, for nothing.
            const bool late = decoded ? decoded->best_effort_timestamp != AV_NOPTS_VALUE &&
                                            landedLate(mediaTime(decoded->best_effort_timestamp))
                                      : landingUndecided;
            if (late) {
                av_frame_unref(frame.get());
                seekBefore(landing);
                continue;
            }
            deinterlace(decoded);
            av_frame_unref(frame.get());
        }
    }

    // The next picture in presentation order, lasting its packet's duration; none at the end.
    std::shared_ptr<VideoPicture> decodedPicture() {
        for (;;) {
            if (joined)
                return nullptr;
            const AVFrame* shown = frameToShow();
            if (!shown) {
                // Nothing after the seek could be decoded: it landed past the last key picture.
                if (!std::isfinite(landing))
                    return nullptr;
                seekBefore(landing);
                continue;
            }
            requireShowableSize(url, shown->width, shown->height);
            const std::int64_t pts = shown->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE)
                continue;
            if (landedLate(mediaTime(pts))) {
                seekBefore(landing);
                continue;
            }
            if (joinedOn(pts))
                return nullptr;
            const double duration =
                shown->pkt_duration > 0 ? mediaTime(shown->pkt_duration) : facts.frameDuration;
            std::shared_ptr<VideoPicture> picture =
                pictureFromFrame(*shown, mediaTime(pts) - timeOrigin, duration);
            if (picture)
                return picture;
        }
    }

    // A picture far earlier than the one before it starts another file joined on with cat, whose
    // times start over: the pictures end where the first file's do. A transport or program stream's
    // times may jump of their own (its clock's discontinuities), and go on, unless they go back to
    // where the stream started: the start of another file written as the first was.
    bool joinedOn(std::int64_t pts) {
        if (untimed)
            return false;
        const bool clockJumps = input->iformat->flags & AVFMT_TS_DISCONT;
        const double time = mediaTime(pts);
        if (latestShown != AV_NOPTS_VALUE && time < mediaTime(latestShown) - joinedTimeBack &&
            (!clockJumps || time < facts.start + joinedTimeBack))
            joined = true;
        else if (latestShown == AV_NOPTS_VALUE || pts > latestShown)
            latestShown = pts;
        return joined;
    }

    // The first picture after a seek shows after its target: the container's index led the seek
    // past the key picture the target needs (an index by decoding time before open groups of
    // pictures, a transport stream's timestamps found after its key picture). Deinterlacing, the
    // picture showing at the target reads the one before it, which must be decoded too: the first
    // picture is late when the next one still shows no later than the target. Told once the
    // second picture is decoded, whatever the rate the header gives.
    bool landedLate(double time) {
        if (!std::isfinite(landing))
            return false;
        const bool atOrBefore = time <= landing + sameTime;
        if (atOrBefore && deinterlacer && !std::exchange(landingUndecided, true))
            return false;
        if (atOrBefore) {
            landing = std::numeric_limits<double>::infinity();
            landingUndecided = false;
            return false;
        }
        return true;
    }

    // Seeks to a key picture before `mediaTime`, each time further back, and at last to the start.
    void seekBefore(double mediaTime) {
        const double from = mediaTime - backoff;
        backoff *= 2;
        if (from <= facts.start) {
            seekToStart();
            return;
        }
        const auto target = std::int64_t(std::floor(from / av_q2d(timeBase)));
        avformat_seek_file(input.get(), streamIndex, std::numeric_limits<std::int64_t>::min(), target, target,
                           0);
        flush();
        awaitingKey = true;
    }

    // Moves to the key picture at or before `mediaTime`, and checks where it landed.
    void seekTo(double mediaTime) {
        landing = mediaTime;
        backoff = initialBackoff;
        // Media that cannot seek plays on from where it is.
        (void)timeLine->seek(*input, mediaTime, mediaTime);
        atStart = false;
        flush();
        awaitingKey = true;
    }

    // Untimed: notes the key picture `p` is, or the leading picture of the latest key, as a reading
    // in decoding order finds them without decoding. Packets come in decoding order, one picture
    // each: a key shows after the pictures read before it, and after those read after it that a
    // decode from it leaves out (an open group's leading pictures).
    void readForKeys(KeyReading& reading, const AVPacket& p) {
        const std::int64_t ticks = ticksLasting(p.duration);
        if ((p.flags & AV_PKT_FLAG_KEY) && p.pos >= 0) {
            noteKey(reading);
            reading.key = {reading.time, p.pos};
            reading.keyLeads = 0;
            reading.leading.startAt(p);
        } else if (reading.keyLeads && reading.leading.leftOut(p)) {
            *reading.keyLeads += ticks;
        } else {
            noteKey(reading);
        }
        reading.time += ticks;
        scannedThrough = std::max(scannedThrough, reading.time);
    }

    // The latest key of `reading`, once its leading pictures are read.
    void noteKey(KeyReading& reading) {
        if (!reading.keyLeads)
            return;
        untimedKeys.emplace(reading.key.decodingTime + *std::exchange(reading.keyLeads, std::nullopt),
                            reading.key);
        if (reading.key.position > scannedKey.position)
            scannedKey = reading.key;
    }

    // Untimed: a seek past what was read for key pictures reads on from the latest key found until
    // past `target` ticks, without decoding, which costs a small part of decoding: a seek into a
    // part not yet decoded then decodes about one group of pictures.
    void indexKeysThrough(std::int64_t target) {
        if (!keysIndependent || target <= scannedThrough || (input->iformat->flags & AVFMT_NO_BYTE_SEEK))
            return;
        if (avformat_seek_file(input.get(), -1, scannedKey.position, scannedKey.position, scannedKey.position,
                               AVSEEK_FLAG_BYTE) < 0)
            return;
        atStart = false;
        decodingReading.reset();
        KeyReading reading(scannedKey, input->streams[streamIndex]->codecpar->codec_id);
        // On past the target until the latest key's leading pictures are read.
        while ((reading.time <= target || reading.keyLeads) && !interrupted() &&
               av_read_frame(input.get(), packet.get()) >= 0) {
            if (packet->stream_index == streamIndex)
                readForKeys(reading, *packet);
            av_packet_unref(packet.get());
        }
        noteKey(reading);
    }

    // An untimed stream to the latest key picture at or before `mediaTime`, indexing the keys up to
    // it first; false when none is known past its start.
    bool seekToUntimedKey(double mediaTime) {
        const auto target = std::int64_t(std::floor((mediaTime + sameTime) / av_q2d(timeBase)));
        indexKeysThrough(target);
        auto key = untimedKeys.upper_bound(target);
        if (key == untimedKeys.begin() || (--key)->first <= 0 ||
            (input->iformat->flags & AVFMT_NO_BYTE_SEEK) ||
            avformat_seek_file(input.get(), -1, key->second.position, key->second.position,
                               key->second.position, AVSEEK_FLAG_BYTE) < 0)
            return false;
        landing = std::numeric_limits<double>::infinity();
        awaitingKey = false;
        atStart = false;
        untimedNext = key->first;
        flush();
        decodingReading.emplace(key->second, input->streams[streamIndex]->codecpar->codec_id);
        return true;
    }

    // Back to the first packet. Containers without an index whose timestamps may jump (transport
    // and program streams) go back to their first byte: a seek to their first time lands after
    // their first key picture; so do bare streams, which have no times to seek to.
    void seekToStart() {
        landing = std::numeric_limits<double>::infinity();
        awaitingKey = false;
        if (atStart)
            return;
        const AVInputFormat& format = *input->iformat;
        const bool byBytes =
            ((format.flags & AVFMT_TS_DISCONT) || untimed) && !(format.flags & AVFMT_NO_BYTE_SEEK);
        if (!byBytes || avformat_seek_file(input.get(), -1, 0, 0, 0, AVSEEK_FLAG_BYTE) < 0)
            avformat_seek_file(input.get(), -1, std::numeric_limits<std::int64_t>::min(), input->start_time,
                               input->start_time, 0);
        atStart = true;
        decodedSinceStart = 0;
        untimedNext = 0;
        flush();
        startReadingForKeys();
    }

    // Untimed (as far as the header tells), the decoder's reading from the first byte notes the key
    // pictures it passes.
    void startReadingForKeys() {
        decodingReading.reset();
        if (mayBeUntimed && keysIndependent)
            decodingReading.emplace(KeyPlace{}, input->streams[streamIndex]->codecpar->codec_id);
    }

    // Live: a packet of the stream read before its first key packet is progress (see
    // SourceNotFollowed).
    void noteProgressTowardsKey(const AVPacket& p) {
        if (!live || keyRead)
            return;
        keyRead = (p.flags & AV_PKT_FLAG_KEY) != 0;
        if (progressedAt)
            progressedAt = hostClock().now();
    }

    // Asked by the input's blocking reads, on the reading thread.
    bool givesUpFollowing() {
        if (!notFollowed && progressedAt)
            notFollowed =
                hostClock().now() - *progressedAt > std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                        std::chrono::duration<double>(unfollowedSeconds));
        return notFollowed;
    }

    void flush() {
        avcodec_flush_buffers(codec.get());
        timeLine->reset();
        if (deinterlacer)
            deinterlacer->reset();
        draining = false;
        keyRead = false;
        forgetFailures();
        readFailure = 0;
        // The reading goes on from elsewhere.
        decodingReading.reset();
        nextTime = AV_NOPTS_VALUE;
        latestShown = AV_NOPTS_VALUE;
        joined = false;
        pending = nullptr;
        keptBack.clear();
        landingUndecided = false;
        latestBeforeSkip = -std::numeric_limits<double>::infinity();
        secondBeforeSkip = -std::numeric_limits<double>::infinity();
    }
};

void setLargestPictureSide(int pixels) {
    largestPictureSide = pixels;
}

MediaDecoder::MediaDecoder(const std::string& url, std::function<bool()> interrupted, int threads,
                           std::shared_ptr<StreamConnection> connection)
    : impl_(std::make_unique<Impl>()) {
    routeFFmpegLog();
    impl_->interrupted = [outer = std::move(interrupted), impl = impl_.get()] {
        return outer() || impl->givesUpFollowing();
    };
    impl_->open(url, threads, connection.get());
}

MediaDecoder::~MediaDecoder() = default;

const MediaFacts& MediaDecoder::facts() const {
    return impl_->facts;
}

VideoPicturePointer MediaDecoder::nextPicture() {
    Impl& d = *impl_;
    if (d.live && !d.notFollowed)
        d.progressedAt = hostClock().now();
    const struct Awaited {
        Impl& d;
        ~Awaited() { d.progressedAt.reset(); }
    } awaited{d};
    // A picture lasts until the next one shows: in variable-rate media its packet's duration is
    // the nominal one.
    while (std::shared_ptr<VideoPicture> picture = d.decodedPicture()) {
        std::shared_ptr<VideoPicture> previous = std::exchange(d.pending, std::move(picture));
        if (!previous)
            continue;
        if (d.pending->time > previous->time)
            previous->duration = d.pending->time - previous->time;
        return previous;
    }
    if (VideoPicturePointer last = std::exchange(d.pending, nullptr))
        return last;
    if (d.notFollowed)
        throw SourceNotFollowed(d.url + " gave no picture for " + std::to_string(int(unfollowedSeconds)) +
                                " s: it cannot be followed");
    if (d.readFailure < 0)
        throw DecodeError("cannot read: " + errorText(std::exchange(d.readFailure, 0)));
    return nullptr;
}

double MediaDecoder::origin(std::optional<double> start) const {
    return itemOrigin(*impl_->input, start);
}

void MediaDecoder::seek(double mediaTime) {
    Impl& d = *impl_;
    if (d.untimed && mediaTime > d.facts.start + sameTime && d.seekToUntimedKey(mediaTime))
        return;
    if (mediaTime <= d.facts.start + sameTime || d.untimed || (d.mayBeUntimed && d.atStart)) {
        d.seekToStart();
        return;
    }
    d.seekTo(mediaTime);
}

void MediaDecoder::skipBefore(double mediaTime) {
    impl_->skipBefore = mediaTime;
    impl_->latestBeforeSkip = -std::numeric_limits<double>::infinity();
    impl_->secondBeforeSkip = -std::numeric_limits<double>::infinity();
}

void MediaDecoder::setTimeOrigin(double mediaTime) {
    impl_->timeOrigin = mediaTime;
}

double MediaDecoder::dataEnd() const {
    return std::max(impl_->dataEnd, impl_->timeLine->latestStamped());
}

bool MediaDecoder::endedAtJoin() const {
    return impl_->joined;
}

bool MediaDecoder::mediaChanged() const {
    const std::optional<FileVersion> now = localFileVersion(impl_->url);
    return impl_->version && now && now->device == impl_->version->device &&
           now->inode == impl_->version->inode && *now != *impl_->version;
}

} // namespace tandrel::av
