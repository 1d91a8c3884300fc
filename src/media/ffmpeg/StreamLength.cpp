#include "media/ffmpeg/StreamLength.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/parseutils.h>
}

namespace tandrel {

namespace {

// What writers put in a count they could not fill in: all ones in a 32-bit field (IVF's frame
// count; ISO media's "duration cannot be determined"), and the AVI writer's largest count (1 GiB).
constexpr std::int64_t allOnes32 = 0xFFFFFFFF;
constexpr std::int64_t aviLengthStandIn = std::int64_t(1) << 30;

bool hasStandInLength(const AVStream& stream) {
    return stream.duration == allOnes32 || stream.nb_frames == allOnes32 ||
           stream.nb_frames == aviLengthStandIn;
}

// An AVI's header counts its video's pictures, and a writer may count some it never wrote (dropped
// ones, or a still it meant to repeat): when its index lists the packets, the video ends where the
// last one listed does, a picture after its time. None without an index (a file cut off loses the
// index at its end, and its header's count stands).
std::optional<double> indexedAviVideoEnd(const AVFormatContext& format, const AVStream& stream) {
    if (std::string_view(format.iformat->name) != "avi" || stream.codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
        return std::nullopt;
    // Reading the index changes nothing in the stream.
    auto& indexed = const_cast<AVStream&>(stream);
    const int entries = avformat_index_get_entries_count(&indexed);
    const AVIndexEntry* last = entries > 0 ? avformat_index_get_entry(&indexed, entries - 1) : nullptr;
    if (!last || last->timestamp == AV_NOPTS_VALUE)
        return std::nullopt;
    const std::int64_t start = stream.start_time == AV_NOPTS_VALUE ? 0 : stream.start_time;
    // AVI's video time base is one picture.
    return double(last->timestamp + 1 - start) * av_q2d(stream.time_base);
}

} // namespace

std::optional<double> streamLength(const AVFormatContext& format, const AVStream& stream) {
    if (hasStandInLength(stream) || std::string_view(format.iformat->name) == "asf")
        return std::nullopt;
    if (const std::optional<double> end = indexedAviVideoEnd(format, stream))
        return end;
    if (stream.duration > 0 && stream.duration != AV_NOPTS_VALUE)
        return double(stream.duration) * av_q2d(stream.time_base);
    // The tag is the time the stream's last sample ends ("00:00:03.021000000").
    const AVDictionaryEntry* tag = av_dict_get(stream.metadata, "DURATION", nullptr, 0);
    std::int64_t microseconds = 0;
    if (!tag || av_parse_time(&microseconds, tag->value, 1) < 0 || microseconds <= 0)
        return std::nullopt;
    const double start =
        stream.start_time == AV_NOPTS_VALUE ? 0 : double(stream.start_time) * av_q2d(stream.time_base);
    const double length = double(microseconds) / AV_TIME_BASE - start;
    return length > 0 ? std::optional(length) : std::nullopt;
}

std::optional<double> fileLength(const AVFormatContext& format) {
    const auto streams = std::span(format.streams, format.nb_streams);
    if (std::none_of(streams.begin(), streams.end(),
                     [](const AVStream* s) { return hasStandInLength(*s); })) {
        if (format.duration <= 0 || format.duration == AV_NOPTS_VALUE)
            return std::nullopt;
        // NUT's header gives the time its last packet starts, counted from 0 rather than from the
        // file's start (a file written with an offset).
        const bool givesEndTime = std::string_view(format.iformat->name) == "nut";
        const std::int64_t length =
            format.duration - (givesEndTime && format.start_time != AV_NOPTS_VALUE ? format.start_time : 0);
        return length > 0 ? std::optional(double(length) / AV_TIME_BASE) : std::nullopt;
    }
    // FFmpeg takes the file's length from the longest stream, which is the stand-in: the others
    // tell it.
    std::optional<double> longest;
    for (const AVStream* stream : streams)
        if (const std::optional<double> length = streamLength(format, *stream))
            longest = std::max(longest.value_or(0), *length);
    return longest;
}

bool isNoTime(std::int64_t time) {
    constexpr std::int64_t movedOn = std::int64_t(1) << 48;
    return time < AV_NOPTS_VALUE + movedOn;
}

int readStreamInfo(AVFormatContext& format) {
    std::vector<bool> lengthFromHeader;
    for (const AVStream* stream : std::span(format.streams, format.nb_streams))
        lengthFromHeader.push_back(stream->duration != AV_NOPTS_VALUE);
    const int result = avformat_find_stream_info(&format, nullptr);
    if (result < 0 || format.start_time == AV_NOPTS_VALUE || format.duration == AV_NOPTS_VALUE)
        return result;
    // A length FFmpeg made up from the file's size and bit rate (a Matroska file written to a pipe
    // gives none) is no stream's own either.
    const bool fromBitRate = format.duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
    for (std::size_t index = 0; index < format.nb_streams; ++index) {
        AVStream& stream = *format.streams[index];
        const bool fromHeader = index < lengthFromHeader.size() && lengthFromHeader[index];
        if (!fromHeader &&
            (fromBitRate ||
             (stream.start_time == av_rescale_q(format.start_time, AV_TIME_BASE_Q, stream.time_base) &&
              stream.duration == av_rescale_q(format.duration, AV_TIME_BASE_Q, stream.time_base))))
            stream.duration = AV_NOPTS_VALUE;
    }
    return result;
}

namespace {

// Where each stream's packets end, in seconds, over one run of reading.
struct PacketEnds {
    std::vector<std::optional<double>> ends;
    // The latest such end of any stream: how far the reading reached.
    double reached = -std::numeric_limits<double>::infinity();
    // The reading went on to the end of the data.
    bool toTheEnd = false;
    // The reading stopped at a packet that lies before where it was to begin.
    bool before = false;
};

// The bytes `reader` has taken from its file so far, wherever its demuxer went to read them.
std::int64_t bytesRead(const AVFormatContext& reader) {
    return reader.pb ? reader.pb->bytes_read : 0;
}

// Reads the packets of `reader` from where it stands until its data ends, it has read `byteBudget`
// bytes more, or (with `notBefore`) a packet lies before that position: the latest end of a packet
// with a time, one without a duration lasting a picture at the stream's nominal rate. What bounds
// the reading is the bytes read, not the position: a demuxer may go back to read.
PacketEnds readPacketEnds(const AVFormatContext& format, AVFormatContext& reader, std::int64_t byteBudget,
                          std::int64_t notBefore = -1) {
    const auto streams = std::span(format.streams, format.nb_streams);
    PacketEnds found{std::vector<std::optional<double>>(streams.size())};
    const std::int64_t first = bytesRead(reader);
    AVPacket* packet = av_packet_alloc();
    int read = 0;
    while (packet && (read = av_read_frame(&reader, packet)) >= 0) {
        if (packet->pos >= 0 && packet->pos < notBefore) {
            found.before = true;
            break;
        }
        const auto index = std::size_t(packet->stream_index);
        const std::int64_t time = !isNoTime(packet->pts) ? packet->pts : packet->dts;
        if (index < streams.size() && !isNoTime(time)) {
            const AVStream& stream = *streams[index];
            const AVRational rate =
                stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
            const std::int64_t nominal =
                rate.num > 0 && rate.den > 0 ? av_rescale_q(1, av_inv_q(rate), stream.time_base) : 0;
            const double end =
                double(time + (packet->duration > 0 ? packet->duration : nominal)) * av_q2d(stream.time_base);
            found.ends[index] = std::max(found.ends[index].value_or(end), end);
            found.reached = std::max(found.reached, end);
        }
        av_packet_unref(packet);
        if (bytesRead(reader) - first > byteBudget)
            break;
    }
    av_packet_free(&packet);
    found.toTheEnd = read == AVERROR_EOF;
    return found;
}

// Where the reading of the last part begins.
enum class LastPart { cannotBeRead, followsOn, afterAGap };

// Moves `reader` to about `position` by time at the file's mean rate.
bool seekByTime(AVFormatContext& reader, std::int64_t position, std::int64_t size) {
    if (reader.duration <= 0 || reader.duration == AV_NOPTS_VALUE)
        return false;
    const std::int64_t start = reader.start_time == AV_NOPTS_VALUE ? 0 : reader.start_time;
    const std::int64_t target = start + av_rescale(reader.duration, position, size);
    return avformat_seek_file(&reader, -1, std::numeric_limits<std::int64_t>::min(), target, target, 0) >= 0;
}

// Moves `reader` to about `bytes` before the end of its data, or leaves it where it stands when that
// is nearer the end: by bytes where the container can, else by time at the file's mean rate.
LastPart goNearTheEnd(AVFormatContext& reader, std::int64_t bytes, bool byBytes) {
    const std::int64_t size = reader.pb ? avio_size(reader.pb) : -1;
    const std::int64_t here = reader.pb ? avio_tell(reader.pb) : -1;
    if (size < 0 || here < 0)
        return LastPart::cannotBeRead;
    if (size - bytes <= here)
        return LastPart::followsOn;
    const std::int64_t position = size - bytes;
    if (byBytes && !(reader.iformat->flags & AVFMT_NO_BYTE_SEEK) &&
        avformat_seek_file(&reader, -1, position, position, position, AVSEEK_FLAG_BYTE) >= 0)
        return LastPart::afterAGap;
    return seekByTime(reader, position, size) ? LastPart::afterAGap : LastPart::cannotBeRead;
}

// Streams interleave within a few seconds: one whose packets stopped this long before a reading of
// the others stopped has ended.
constexpr double endedBefore = 5;

} // namespace

std::vector<std::optional<double>> streamEndsFromPackets(const AVFormatContext& format,
                                                         AVFormatContext& reader, std::int64_t byteLimit) {
    const PacketEnds head = readPacketEnds(format, reader, byteLimit);
    if (head.toTheEnd)
        return head.ends;
    // What the first part tells of the streams that ended in it is kept; those still going where
    // its reading stopped end where the last part shows them ending, if they reach it.
    std::vector<std::optional<double>> ends(head.ends.size());
    bool undecided = false;
    for (std::size_t index = 0; index < ends.size(); ++index) {
        if (head.ends[index] && *head.ends[index] + endedBefore <= head.reached)
            ends[index] = head.ends[index];
        else
            undecided = true;
    }
    const LastPart last = undecided ? goNearTheEnd(reader, byteLimit, true) : LastPart::cannotBeRead;
    if (last == LastPart::cannotBeRead)
        return ends;
    // The last part is read within twice its length. A demuxer that finds no packet where a seek by
    // bytes landed may go back to the last one it knew, far before: the reading is then moved by
    // time instead (which may land a little before the part meant).
    const std::int64_t landsFrom = last == LastPart::afterAGap ? avio_size(reader.pb) - 2 * byteLimit : -1;
    PacketEnds tail = readPacketEnds(format, reader, 2 * byteLimit, landsFrom);
    if (tail.before && goNearTheEnd(reader, byteLimit, false) == LastPart::afterAGap)
        tail = readPacketEnds(format, reader, 2 * byteLimit);
    if (!tail.toTheEnd)
        return ends;
    // Read on without a gap, a stream the last part has none of ended in the first.
    for (std::size_t index = 0; index < ends.size(); ++index)
        if (!ends[index])
            ends[index] = tail.ends[index] ? tail.ends[index]
                                           : (last == LastPart::followsOn ? head.ends[index] : std::nullopt);
    return ends;
}

bool hasUnknownStart(const AVFormatContext& format) {
    const auto streams = std::span(format.streams, format.nb_streams);
    return std::any_of(streams.begin(), streams.end(),
                       [](const AVStream* stream) { return stream->start_time == AV_NOPTS_VALUE; });
}

void takeUnknownStartsFromPackets(AVFormatContext& format, AVFormatContext& reader) {
    // Enough for the pictures that come before the first one shown in decoding order.
    constexpr int packetsRead = 64;
    if (!hasUnknownStart(format))
        return;
    const auto streams = std::span(format.streams, format.nb_streams);
    std::vector<std::int64_t> earliest(streams.size(), AV_NOPTS_VALUE);
    // A stream whose first packet has no time is bare: the times its parser makes up later are not
    // the file's.
    std::vector<bool> bare(streams.size(), false);
    AVPacket* packet = av_packet_alloc();
    for (int read = 0; packet && read < packetsRead && av_read_frame(&reader, packet) >= 0; ++read) {
        const auto index = std::size_t(packet->stream_index);
        if (index < streams.size() && streams[index]->start_time == AV_NOPTS_VALUE && !bare[index]) {
            if (packet->pts == AV_NOPTS_VALUE)
                bare[index] = earliest[index] == AV_NOPTS_VALUE;
            else
                earliest[index] =
                    earliest[index] == AV_NOPTS_VALUE ? packet->pts : std::min(earliest[index], packet->pts);
        }
        av_packet_unref(packet);
        bool nothingToLearn = true;
        for (std::size_t stream = 0; stream < streams.size(); ++stream)
            nothingToLearn =
                nothingToLearn && (bare[stream] || streams[stream]->start_time != AV_NOPTS_VALUE);
        if (nothingToLearn)
            break;
    }
    av_packet_free(&packet);
    std::int64_t first = AV_NOPTS_VALUE;
    for (std::size_t index = 0; index < streams.size(); ++index) {
        if (earliest[index] == AV_NOPTS_VALUE)
            continue;
        AVStream& stream = *streams[index];
        stream.start_time = earliest[index];
        if (stream.duration != AV_NOPTS_VALUE)
            stream.duration = std::max<std::int64_t>(0, stream.duration - earliest[index]);
        const std::int64_t start = av_rescale_q(earliest[index], stream.time_base, AV_TIME_BASE_Q);
        first = first == AV_NOPTS_VALUE ? start : std::min(first, start);
    }
    if (format.start_time != AV_NOPTS_VALUE || first == AV_NOPTS_VALUE)
        return;
    format.start_time = first;
    if (format.duration != AV_NOPTS_VALUE)
        format.duration = std::max<std::int64_t>(0, format.duration - first);
}

namespace {

// Streams of a file whose clock may jump (a transport stream) whose starts lie further apart than
// this may have their first packets stamped off.
constexpr double startStampedOff = 1.0;

// Seconds from `from` to `to` of `stream`, the shorter way round its clock.
double roundDistance(const AVStream& stream, std::int64_t from, std::int64_t to) {
    if (stream.pts_wrap_bits >= 63)
        return double(to - from) * av_q2d(stream.time_base);
    const std::int64_t round = std::int64_t(1) << stream.pts_wrap_bits;
    std::int64_t ticks = (to - from) % round;
    if (ticks > round / 2)
        ticks -= round;
    else if (ticks <= -round / 2)
        ticks += round;
    return double(ticks) * av_q2d(stream.time_base);
}

// Whether a stream of `format` starts more than startStampedOff after the earliest time the index of
// `reader` (another opening of the same file) gives it: Matroska's cues, written apart from the
// clusters' own times and read at the first seek. Its first packets may be stamped ahead.
bool startsAfterItsIndex(const AVFormatContext& format, AVFormatContext& reader) {
    if (!std::string_view(format.iformat->name).starts_with("matroska") ||
        reader.nb_streams != format.nb_streams ||
        avformat_seek_file(&reader, -1, std::numeric_limits<std::int64_t>::min(), 0, 0, 0) < 0)
        return false;
    for (std::size_t index = 0; index < format.nb_streams; ++index) {
        const AVStream& stream = *format.streams[index];
        // The index is kept in the order of its times: its first entry is its earliest.
        AVStream* indexed = reader.streams[index];
        const AVIndexEntry* first =
            avformat_index_get_entries_count(indexed) > 0 ? avformat_index_get_entry(indexed, 0) : nullptr;
        if (first && stream.start_time != AV_NOPTS_VALUE && first->timestamp != AV_NOPTS_VALUE &&
            double(stream.start_time - first->timestamp) * av_q2d(stream.time_base) > startStampedOff)
            return true;
    }
    return false;
}

} // namespace

namespace {

bool hasStartStampedOff(const AVFormatContext& format) {
    if (!(format.iformat->flags & AVFMT_TS_DISCONT))
        return false;
    std::optional<double> earliest;
    std::optional<double> latest;
    const AVStream* first = nullptr;
    for (const AVStream* stream : std::span(format.streams, format.nb_streams)) {
        if (stream->start_time == AV_NOPTS_VALUE)
            continue;
        if (!first)
            first = stream;
        const double start =
            roundDistance(*stream, av_rescale_q(first->start_time, first->time_base, stream->time_base),
                          stream->start_time);
        earliest = std::min(earliest.value_or(start), start);
        latest = std::max(latest.value_or(start), start);
    }
    return earliest && *latest - *earliest > startStampedOff;
}

void mendStartsStampedOff(AVFormatContext& format, AVFormatContext& reader) {
    // Enough for a few seconds of a transport stream's sound and pictures.
    constexpr int packetsRead = 512;
    const auto streams = std::span(format.streams, format.nb_streams);
    // Of each stream that may start stamped off: its first time, the earliest of those that came
    // back from it, and how long the packets before them last (their place is just before them).
    std::vector<std::int64_t> first(streams.size(), AV_NOPTS_VALUE);
    std::vector<std::int64_t> cameBack(streams.size(), AV_NOPTS_VALUE);
    std::vector<std::int64_t> stampedOff(streams.size(), 0);
    // A packet without a duration (Matroska's sound) lasts until the next one: the last one read of
    // the stretch as long as the one before it.
    std::vector<std::int64_t> previousOff(streams.size(), AV_NOPTS_VALUE);
    std::vector<std::int64_t> lastStep(streams.size(), 0);
    AVPacket* packet = av_packet_alloc();
    for (int read = 0; packet && read < packetsRead && av_read_frame(&reader, packet) >= 0; ++read) {
        const auto index = std::size_t(packet->stream_index);
        const std::int64_t time = packet->pts;
        const std::int64_t duration = std::max<std::int64_t>(packet->duration, 0);
        av_packet_unref(packet);
        if (index >= streams.size() || time == AV_NOPTS_VALUE)
            continue;
        if (first[index] == AV_NOPTS_VALUE)
            first[index] = time;
        // FFmpeg takes times more than a minute behind the first for a clock gone round, and moves
        // them a round on: they are behind it still.
        if (cameBack[index] != AV_NOPTS_VALUE ||
            roundDistance(*streams[index], first[index], time) < -startStampedOff)
            cameBack[index] = cameBack[index] == AV_NOPTS_VALUE ? time : std::min(cameBack[index], time);
        else if (duration > 0)
            stampedOff[index] += duration;
        else if (previousOff[index] != AV_NOPTS_VALUE && time > previousOff[index])
            stampedOff[index] += lastStep[index] = time - previousOff[index];
        if (cameBack[index] == AV_NOPTS_VALUE && duration <= 0)
            previousOff[index] = time;
    }
    av_packet_free(&packet);
    for (std::size_t index = 0; index < streams.size(); ++index)
        stampedOff[index] += lastStep[index];
    std::int64_t start = AV_NOPTS_VALUE;
    std::int64_t end = AV_NOPTS_VALUE;
    for (std::size_t index = 0; index < streams.size(); ++index) {
        AVStream& stream = *streams[index];
        if (cameBack[index] != AV_NOPTS_VALUE) {
            cameBack[index] -= stampedOff[index];
            // FFmpeg measured the length from the start stamped off, round the clock when that lay
            // ahead of the end.
            if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0) {
                const std::int64_t round = std::int64_t(1) << stream.pts_wrap_bits;
                const std::int64_t length = (stream.start_time + stream.duration - cameBack[index]) % round;
                stream.duration = length < 0 ? length + round : length;
            }
            stream.start_time = cameBack[index];
        }
        if (stream.start_time != AV_NOPTS_VALUE) {
            const std::int64_t from = av_rescale_q(stream.start_time, stream.time_base, AV_TIME_BASE_Q);
            start = start == AV_NOPTS_VALUE ? from : std::min(start, from);
        }
        if (stream.start_time != AV_NOPTS_VALUE && stream.duration != AV_NOPTS_VALUE)
            end = std::max(
                end, av_rescale_q(stream.start_time + stream.duration, stream.time_base, AV_TIME_BASE_Q));
    }
    if (start != AV_NOPTS_VALUE)
        format.start_time = start;
    if (end != AV_NOPTS_VALUE && end > format.start_time)
        format.duration = end - format.start_time;
}

namespace {

// The stream of a file whose clock may jump that ends by the header more than startStampedOff after
// every other one, or its only stream with a start (ending where the file does when the header gives
// it no end of its own), with that end; none without one.
std::optional<std::pair<std::size_t, double>> streamEndingLast(const AVFormatContext& format) {
    if (!(format.iformat->flags & AVFMT_TS_DISCONT))
        return std::nullopt;
    const auto streams = std::span(format.streams, format.nb_streams);
    const auto started = std::count_if(streams.begin(), streams.end(), [](const AVStream* stream) {
        return stream->start_time != AV_NOPTS_VALUE;
    });
    std::optional<std::pair<std::size_t, double>> last;
    std::optional<double> others;
    for (std::size_t index = 0; index < streams.size(); ++index) {
        const AVStream& stream = *streams[index];
        if (stream.start_time == AV_NOPTS_VALUE)
            continue;
        double end = 0;
        if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0)
            end = double(stream.start_time + stream.duration) * av_q2d(stream.time_base);
        else if (started == 1 && format.duration > 0 && format.start_time != AV_NOPTS_VALUE)
            end = double(format.start_time + format.duration) / AV_TIME_BASE;
        else
            continue;
        if (!last || end > last->second) {
            if (last)
                others = std::max(others.value_or(last->second), last->second);
            last = {index, end};
        } else {
            others = std::max(others.value_or(end), end);
        }
    }
    if (!last || (others ? last->second - *others <= startStampedOff : started != 1))
        return std::nullopt;
    return last;
}

} // namespace

bool hasEndStampedOff(const AVFormatContext& format) {
    return streamEndingLast(format).has_value();
}

void mendEndStampedOff(AVFormatContext& format, AVFormatContext& reader) {
    // Enough for the last seconds of a transport stream's pictures and sound.
    constexpr std::int64_t lastBytes = std::int64_t(1) << 20;
    // A stretch stamped off lasts less than this by its own times; a longer one is the line.
    constexpr double longestStretch = 10;
    const auto ending = streamEndingLast(format);
    const std::int64_t size = reader.pb ? avio_size(reader.pb) : -1;
    if (!ending || size < 0)
        return;
    const std::int64_t from = std::max<std::int64_t>(0, size - lastBytes);
    if (from > 0 && avformat_seek_file(&reader, -1, from, from, from, AVSEEK_FLAG_BYTE) < 0)
        return;
    AVStream& stream = *format.streams[ending->first];
    const double base = av_q2d(stream.time_base);
    // Of the stream's packets read: the latest end of the line, and the last stretch that left it
    // ahead, with where the line stood then, its earliest and latest times and its packets' length.
    double latest = -std::numeric_limits<double>::infinity();
    std::optional<double> lineEnd;
    std::optional<double> stretchFrom;
    double stretchThrough = 0;
    double stretchLength = 0;
    AVPacket* packet = av_packet_alloc();
    while (packet && av_read_frame(&reader, packet) >= 0) {
        const bool counted =
            std::size_t(packet->stream_index) == ending->first && packet->pts != AV_NOPTS_VALUE;
        const double time = double(packet->pts) * base;
        const double length = double(std::max<std::int64_t>(packet->duration, 0)) * base;
        av_packet_unref(packet);
        if (!counted)
            continue;
        if (stretchFrom && std::abs(time - stretchThrough) <= startStampedOff) {
            stretchThrough = std::max(stretchThrough, time);
            stretchLength += length;
            continue;
        }
        // Back on the line, the stretch was stamped off before the end; elsewhere, the times go
        // on from it.
        if (stretchFrom && time > latest + startStampedOff)
            latest = stretchThrough;
        stretchFrom.reset();
        if (std::isfinite(latest) && time > latest + startStampedOff) {
            lineEnd = latest;
            stretchFrom = stretchThrough = time;
            stretchLength = length;
            continue;
        }
        latest = std::max(latest, time + length);
    }
    av_packet_free(&packet);
    if (!stretchFrom || !lineEnd || stretchThrough - *stretchFrom >= longestStretch)
        return;
    const double end = *lineEnd + stretchLength;
    stream.duration = std::llround(end / base) - stream.start_time;
    // No time (the least there is) until a stream gives its end.
    std::int64_t fileEnd = AV_NOPTS_VALUE;
    for (const AVStream* each : std::span(format.streams, format.nb_streams))
        if (each->start_time != AV_NOPTS_VALUE && each->duration != AV_NOPTS_VALUE && each->duration > 0)
            fileEnd = std::max(
                fileEnd, av_rescale_q(each->start_time + each->duration, each->time_base, AV_TIME_BASE_Q));
    if (fileEnd != AV_NOPTS_VALUE && format.start_time != AV_NOPTS_VALUE && fileEnd > format.start_time)
        format.duration = fileEnd - format.start_time;
}

} // namespace

void mendStampedOff(AVFormatContext& format, const ReaderOpening& withReader) {
    bool indexedOff = false;
    if (!(format.iformat->flags & AVFMT_TS_DISCONT))
        withReader([&](AVFormatContext& reader) { indexedOff = startsAfterItsIndex(format, reader); });
    if (indexedOff || hasStartStampedOff(format))
        withReader([&](AVFormatContext& reader) { mendStartsStampedOff(format, reader); });
    if (hasEndStampedOff(format))
        withReader([&](AVFormatContext& reader) { mendEndStampedOff(format, reader); });
}

double fileStart(const AVFormatContext& format) {
    return format.start_time == AV_NOPTS_VALUE ? 0 : double(format.start_time) / AV_TIME_BASE;
}

} // namespace tandrel
