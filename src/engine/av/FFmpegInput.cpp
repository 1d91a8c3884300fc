#include "engine/av/FFmpegInput.h"

#include "engine/av/SharedFetches.h"
#include "engine/av/StreamConnection.h"
#include "media/ffmpeg/FFmpegLog.h"
#include "media/ffmpeg/StreamLength.h"

#include <algorithm>
#include <cctype>

#include <sys/stat.h>

namespace tandrel::av {

namespace {

// A stream that answers nothing for this long counts as unreachable.
constexpr const char* networkTimeoutMicroseconds = "5000000";
// Files and the network protocols layers stream from, with what they open underneath (HLS
// segments over http and crypto, RTSP over rtp and udp). FFmpeg's own protocols that read other
// files or the process's pipes (concat, subfile, pipe, fd, data) are refused, so that a stored
// media text cannot make the player read something other than what it names.
constexpr const char* allowedProtocols = "file,http,https,httpproxy,tcp,tls,crypto,rtp,rtsp,rtsps,"
                                         "rtmp,rtmps,rtmpt,rtmpts,srt,udp,udplite";

int interruptCallback(void* opaque) {
    return (*static_cast<std::function<bool()>*>(opaque))() ? 1 : 0;
}

// The scheme FFmpeg picks the protocol of `url` by (none for a plain path).
std::string schemeOf(const std::string& url) {
    const auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return {};
    for (std::size_t i = 0; i < colon; ++i)
        if (!std::isalnum(static_cast<unsigned char>(url[i])) && url[i] != '+' && url[i] != '-' &&
            url[i] != '.')
            return {};
    return url.substr(0, colon);
}

// The path of local media (a path, or a "file:" URL).
std::string localPath(const std::string& url) {
    const std::string scheme = schemeOf(url);
    return scheme.empty() ? url : url.substr(scheme.size() + 1);
}

} // namespace

std::string urlScheme(const std::string& url) {
    std::string scheme = schemeOf(url);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return scheme;
}

bool namesLocalMedia(const std::string& url) {
    const std::string scheme = schemeOf(url);
    return scheme.empty() || scheme == "file";
}

void requireRegularFile(const std::string& url) {
    const std::string scheme = schemeOf(url);
    if (scheme == "pipe" || scheme == "fd")
        throw DecodeError(url + " is not a regular file");
    if (!namesLocalMedia(url))
        return;
    struct stat status {};
    if (::stat(localPath(url).c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        throw DecodeError(url + " is not a regular file");
}

std::optional<FileVersion> localFileVersion(const std::string& url) {
    struct stat status {};
    if (!namesLocalMedia(url) || ::stat(localPath(url).c_str(), &status) != 0)
        return std::nullopt;
    return FileVersion{std::uint64_t(status.st_dev), std::uint64_t(status.st_ino),
                       std::int64_t(status.st_size),
                       std::int64_t(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

void InputClose::operator()(AVFormatContext* context) const {
    AVIOContext* given = context && (context->flags & AVFMT_FLAG_CUSTOM_IO) ? context->pb : nullptr;
    avformat_close_input(&context);
    releaseReader(given);
}

void setOpeningOptions(AVDictionary** options, const std::string& url) {
    av_dict_set(options, "rw_timeout", networkTimeoutMicroseconds, 0);
    // RTMP reads "timeout" as how long to wait for a client to call: it would listen, not connect.
    if (!urlScheme(url).starts_with("rtmp"))
        av_dict_set(options, "timeout", networkTimeoutMicroseconds, 0);
    av_dict_set(options, "protocol_whitelist", allowedProtocols, 0);
}

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

double mediaStart(const AVFormatContext& input) {
    const int video =
        av_find_best_stream(const_cast<AVFormatContext*>(&input), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video >= 0 && input.streams[video]->start_time != AV_NOPTS_VALUE)
        return double(input.streams[video]->start_time) * av_q2d(input.streams[video]->time_base);
    return input.start_time != AV_NOPTS_VALUE ? double(input.start_time) / AV_TIME_BASE : 0;
}

double itemOrigin(const AVFormatContext& input, std::optional<double> start) {
    return start ? fileStart(input) + *start : mediaStart(input);
}

namespace {

// `url` opened to its header (read through `connection` when given); none, and the reason in
// `failure`, when it cannot be.
InputPointer openHeader(const std::string& url, std::function<bool()>& interrupted, int& failure,
                        StreamConnection* connection = nullptr) {
    AVIOContext* given = connection ? connection->attach(interrupted) : nullptr;
    AVFormatContext* context = avformat_alloc_context();
    if (!context) {
        releaseReader(given);
        throw DecodeError("out of memory opening " + url);
    }
    context->interrupt_callback = {interruptCallback, &interrupted};
    context->pb = given;
    AVDictionary* options = nullptr;
    setOpeningOptions(&options, url);
    // A playlist's parts are fetched once for every decoder of the opening, each over a connection
    // of its own: FFmpeg keeps a connection alive only on an input it opened itself.
    if (SharedFetches::serveParts(*context)) {
        av_dict_set(&options, "http_persistent", "0", 0);
        av_dict_set(&options, "http_multiple", "0", 0);
    }
    failure = avformat_open_input(&context, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (failure < 0)
        releaseReader(given);
    return InputPointer(failure < 0 ? nullptr : context);
}

// openInput, saying to `connection` only that the streams were read.
InputPointer openStreams(const std::string& url, std::function<bool()>& interrupted, AVMediaType type,
                         int& streamIndex, const AVCodec*& decoder,
                         const std::function<void(const AVFormatContext&)>& checkHeader,
                         StreamConnection* connection) {
    requireRegularFile(url);
    const FFmpegErrorCapture capture;
    int opened = 0;
    InputPointer input = openHeader(url, interrupted, opened, connection);
    if (!input)
        throw DecodeError("cannot open " + url + ": " + capture.reason(errorText(opened)));
    AVFormatContext* context = input.get();
    if (checkHeader)
        checkHeader(*context);
    if (int result = readStreamInfo(*context); result < 0)
        throw DecodeError("cannot read the streams of " + url + ": " + capture.reason(errorText(result)));
    // What follows refuses the streams for this decoder alone (a silent clip has pictures).
    if (connection)
        connection->streamsRead({}, false);
    streamIndex = av_find_best_stream(context, type, -1, -1, &decoder, 0);
    if (streamIndex < 0 || !decoder ||
        (context->streams[streamIndex]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        throw DecodeError(url + (type == AVMEDIA_TYPE_VIDEO ? " has no video track" : " has no sound"));
    // The prober reads the starts the header lacks from the first packets: so does the item that
    // plays the ranges it gives. Another opening reads them, leaving this one at its start.
    if (hasUnknownStart(*context) && namesLocalMedia(url))
        if (InputPointer reader = openHeader(url, interrupted, opened))
            takeUnknownStartsFromPackets(*context, *reader);
    if (namesLocalMedia(url))
        mendStampedOff(*context, [&](const std::function<void(AVFormatContext&)>& read) {
            if (InputPointer reader = openHeader(url, interrupted, opened))
                read(*reader);
        });
    for (unsigned i = 0; i < context->nb_streams; ++i)
        if (int(i) != streamIndex)
            context->streams[i]->discard = AVDISCARD_ALL;
    return input;
}

} // namespace

InputPointer openInput(const std::string& url, std::function<bool()>& interrupted, AVMediaType type,
                       int& streamIndex, const AVCodec*& decoder,
                       const std::function<void(const AVFormatContext&)>& checkHeader,
                       StreamConnection* connection) {
    if (!connection)
        return openStreams(url, interrupted, type, streamIndex, decoder, checkHeader, nullptr);
    try {
        return openStreams(url, interrupted, type, streamIndex, decoder, checkHeader, connection);
    } catch (const DecodeError& error) {
        connection->streamsRead(error.what(), interrupted());
        throw;
    } catch (...) {
        connection->streamsRead({}, true);
        throw;
    }
}

} // namespace tandrel::av
