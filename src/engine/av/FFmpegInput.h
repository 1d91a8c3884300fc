#pragma once
// What the decoders share of FFmpeg: owning handles, and the opening of a media URL with its
// blocking reads abandoned on request and a network stream that does not answer given up.

#include "engine/av/MediaDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tandrel::av {

// Closes the demuxer, and frees an input a StreamConnection gave it.
struct InputClose {
    void operator()(AVFormatContext* context) const;
};
struct CodecFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using InputPointer = std::unique_ptr<AVFormatContext, InputClose>;

std::string errorText(int code);

// What every opening of `url` sets: the network's time-out and the protocols allowed.
void setOpeningOptions(AVDictionary** options, const std::string& url);

// Seconds of media time where an item without a range starts: its video track's first time (the
// whole input's when the track has none; 0 without either). Pictures and sound count from there.
double mediaStart(const AVFormatContext& input);

// Media time of item time 0: `start` seconds after the file's start (see fileStart), where the
// ranges a prober gives count from; without a start, mediaStart.
double itemOrigin(const AVFormatContext& input, std::optional<double> start);

// The scheme of `url` in lower case ("rtsp" of "RTSP://camera/"); none for a plain path.
std::string urlScheme(const std::string& url);

// `url` names a file of this machine (a path, or a "file:" URL) rather than a stream.
bool namesLocalMedia(const std::string& url);

// What shows that a local file was written to: the file (device and inode), its size and the
// time of its last change.
struct FileVersion {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool operator==(const FileVersion&) const = default;
};

// The version of the local file `url` names; none for a stream or a file that cannot be read.
std::optional<FileVersion> localFileVersion(const std::string& url);

// Opening a FIFO or a device waits until something else opens its other end, where no request to
// stop can reach it: local media must be regular files, and the protocols that read descriptors
// and standard input are refused. Throws DecodeError.
void requireRegularFile(const std::string& url);

// Opens `url` (checked by requireRegularFile first) and reads its streams; only the best stream of `type`
// stays enabled, and its index is returned in `streamIndex`. `checkHeader`, when given, sees what the
// header says before the streams are read (which may decode a picture), and throws to refuse the file.
// `interrupted` must outlive the input. Read through `connection` when given, which is told how the
// reading of the streams went (see StreamConnection::streamsRead).
// Throws DecodeError.
InputPointer openInput(const std::string& url, std::function<bool()>& interrupted, AVMediaType type,
                       int& streamIndex, const AVCodec*& decoder,
                       const std::function<void(const AVFormatContext&)>& checkHeader = {},
                       StreamConnection* connection = nullptr);

} // namespace tandrel::av
