#include "media/ffmpeg/StreamLength.h"

#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/parseutils.h>
}

namespace tandrel {

std::optional<double> streamLength(const AVStream& stream) {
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

} // namespace tandrel
