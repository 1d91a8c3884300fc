#include "media/decoding/FFmpegVideoProber.h"

#include "media/ffmpeg/FFmpegLog.h"
#include "media/ffmpeg/StreamLength.h"
#include "model/foundation/RetiredWorkers.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

namespace tandrel {

namespace {

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// A probe let go at the program's end stops between reads rather than hold up the quit.
int stopsAtTheEnd(void*) {
    return RetiredWorkers::ending() ? 1 : 0;
}

// `file` opened to its header; none when it cannot be.
Input openHeader(const std::filesystem::path& file) {
    AVFormatContext* context = avformat_alloc_context();
    if (!context)
        return nullptr;
    context->interrupt_callback = {stopsAtTheEnd, nullptr};
    return Input(avformat_open_input(&context, file.c_str(), nullptr, nullptr) < 0 ? nullptr : context);
}

// The reasons name the media (the file's name), never the folder the program keeps it in.
Input openInput(const std::filesystem::path& file) {
    const FFmpegErrorCapture capture;
    AVFormatContext* context = avformat_alloc_context();
    if (!context)
        throw VideoProbeError("cannot open " + file.filename().string() + ": out of memory");
    context->interrupt_callback = {stopsAtTheEnd, nullptr};
    // Freed by the opening when it fails.
    if (int result = avformat_open_input(&context, file.c_str(), nullptr, nullptr); result < 0)
        throw VideoProbeError("cannot open " + file.filename().string() + ": " +
                              capture.reason(errorText(result)));
    Input input(context);
    if (int result = readStreamInfo(*context); result < 0)
        throw VideoProbeError("cannot read the streams of " + file.filename().string() + ": " +
                              capture.reason(errorText(result)));
    takeUnknownStartsFromPackets(*context, *context);
    mendStampedOff(*context, [&](const std::function<void(AVFormatContext&)>& read) {
        if (Input reader = openHeader(file))
            read(*reader);
    });
    return input;
}

bool isVideoTrack(const AVStream& stream) {
    // A cover picture is a video stream of one frame, not a track that plays.
    return stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
           !(stream.disposition & AV_DISPOSITION_ATTACHED_PIC);
}

double seconds(std::int64_t value, AVRational base) {
    return double(value) * av_q2d(base);
}

int trackOrientation(const AVStream& stream) {
    std::size_t size = 0;
    const auto* matrix = reinterpret_cast<const std::int32_t*>(
        av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size));
    if (!matrix || size < 9 * sizeof(std::int32_t))
        return 1;
    // The matrix holds the track transform (a b u / c d v / x y w), a and b in 16.16 fixed point;
    // only their ratio matters.
    return orientationForRotation(std::atan2(double(matrix[1]), double(matrix[0])) * 180 / std::numbers::pi);
}

} // namespace

int orientationForRotation(double degrees) {
    switch (long(std::lround(degrees))) {
    case 90:
        return 6;
    case 180:
    case -180:
        return 3;
    case -90:
        return 8;
    default:
        return 1;
    }
}

VideoFacts FFmpegVideoProber::probe(const std::filesystem::path& file) const {
    Input input = openInput(file);
    const AVFormatContext& context = *input;
    // The range counts from the file's start, as the items that play it read it.
    const double origin = fileStart(context);

    VideoFacts facts;
    // A file written as it was recorded (a live WebM) or a bare stream gives no length.
    facts.duration = fileLength(context).value_or(std::numeric_limits<double>::infinity());

    // The ends of tracks without lengths of their own, from their packets, read once when needed.
    std::optional<std::vector<std::optional<double>>> endsFromPackets;
    double start = 0;
    double end = 0;
    const AVStream* firstVideo = nullptr;
    for (unsigned index = 0; index < context.nb_streams; ++index) {
        const AVStream& stream = *context.streams[index];
        if (!isVideoTrack(stream))
            continue;
        if (!firstVideo)
            firstVideo = &stream;
        const double trackStart =
            stream.start_time == AV_NOPTS_VALUE ? 0 : seconds(stream.start_time, stream.time_base) - origin;
        double trackEnd = trackStart + streamLength(context, stream).value_or(facts.duration);
        // A file that gives its length was written whole: its packets end where its tracks do.
        if (!streamLength(context, stream) && std::isfinite(facts.duration)) {
            if (!endsFromPackets) {
                Input reader = openHeader(file);
                endsFromPackets = reader ? streamEndsFromPackets(context, *reader, bytesReadForLength_)
                                         : std::vector<std::optional<double>>{};
            }
            if (index < endsFromPackets->size() && (*endsFromPackets)[index])
                trackEnd = *(*endsFromPackets)[index] - origin;
        }
        start = std::min(start, trackStart);
        end = std::max(end, trackEnd);
    }
    facts.timeRange = end == 0 ? MediaTimeRange{0, facts.duration} : MediaTimeRange{start, end - start};
    if (firstVideo) {
        facts.timescale = firstVideo->time_base.num == 1 ? firstVideo->time_base.den : 0;
        facts.orientation = trackOrientation(*firstVideo);
    }
    if (!std::isfinite(facts.timeRange.start) || std::isnan(facts.timeRange.duration))
        throw VideoProbeError("the times of " + file.filename().string() + " are not usable");
    return facts;
}

const FFmpegVideoProber& ffmpegVideoProber() {
    static const FFmpegVideoProber& prober = *new FFmpegVideoProber;
    return prober;
}

} // namespace tandrel
