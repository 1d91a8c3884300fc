#include "media/ffmpeg/StreamLength.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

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

} // namespace

std::optional<double> streamLength(const AVFormatContext& format, const AVStream& stream) {
    if (hasStandInLength(stream) || std::string_view(format.iformat->name) == "asf")
        return std::nullopt;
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
    if (std::none_of(streams.begin(), streams.end(), [](const AVStream* s) { return hasStandInLength(*s); }))
        return format.duration > 0 && format.duration != AV_NOPTS_VALUE
                   ? std::optional(double(format.duration) / AV_TIME_BASE)
                   : std::nullopt;
    // FFmpeg takes the file's length from the longest stream, which is the stand-in: the others
    // tell it.
    std::optional<double> longest;
    for (const AVStream* stream : streams)
        if (const std::optional<double> length = streamLength(format, *stream))
            longest = std::max(longest.value_or(0), *length);
    return longest;
}

double fileStart(const AVFormatContext& format) {
    return format.start_time == AV_NOPTS_VALUE ? 0 : double(format.start_time) / AV_TIME_BASE;
}

} // namespace tandrel
