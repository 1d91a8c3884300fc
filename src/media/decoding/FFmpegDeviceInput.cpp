/*
 * Builds an FFmpeg input whose reads go through a QIODevice: read and seek callbacks wrap the
 * device, and the io_open and io_close2 hooks hand out fresh readers of the same device whenever a
 * demuxer opens a name. The closer frees the reader it supplied after the context, since FFmpeg
 * leaves a caller's reader to the caller.
 */
#include "media/decoding/FFmpegDeviceInput.h"

#include "media/ffmpeg/FFmpegLog.h"

#include <QIODevice>

#include <algorithm>
#include <cctype>
#include <string>

namespace tandrel {

namespace {

constexpr int blockBytes = 64 << 10;

QIODevice& avioDevice(void* opaque) {
    return *static_cast<QIODevice*>(opaque);
}

int readBlock(void* opaque, std::uint8_t* buffer, int size) {
    const qint64 read = avioDevice(opaque).read(reinterpret_cast<char*>(buffer), size);
    // A zero read becomes AVERROR_EOF and a failed one AVERROR(EIO), the codes FFmpeg's reader
    // expects.
    return read > 0 ? int(read) : read == 0 ? AVERROR_EOF : AVERROR(EIO);
}

std::int64_t seekTo(void* opaque, std::int64_t offset, int whence) {
    QIODevice& device = avioDevice(opaque);
    // AVSEEK_SIZE asks only for the length; AVSEEK_FORCE is a hint and is dropped before whence is
    // matched. Example: SEEK_END with offset -4 on a 100-byte device targets 96.
    if (whence & AVSEEK_SIZE)
        return device.size();
    whence &= ~AVSEEK_FORCE;
    const qint64 target = whence == SEEK_SET   ? offset
                          : whence == SEEK_CUR ? device.pos() + offset
                          : whence == SEEK_END ? device.size() + offset
                                               : -1;
    return target >= 0 && device.seek(target) ? target : AVERROR(EINVAL);
}

AVIOContext* deviceReader(QIODevice& device) {
    // Each reader starts at the device's start, so a second open reads the picture again from byte
    // zero; all readers share the one device position.
    if (!device.seek(0))
        return nullptr;
    auto* buffer = static_cast<unsigned char*>(av_malloc(blockBytes));
    if (!buffer)
        return nullptr;
    AVIOContext* reader = avio_alloc_context(buffer, blockBytes, 0, &device, readBlock, nullptr, seekTo);
    if (!reader)
        av_free(buffer);
    return reader;
}

void freeReader(AVIOContext* reader) {
    if (!reader)
        return;
    // The buffer is freed through the context's own pointer, since FFmpeg may have replaced the
    // one first allocated.
    av_freep(&reader->buffer);
    avio_context_free(&reader);
}

int openDevice(AVFormatContext* format, AVIOContext** opened, const char*, int flags, AVDictionary**) {
    if (flags & AVIO_FLAG_WRITE)
        return AVERROR(EPERM);
    *opened = deviceReader(avioDevice(format->opaque));
    return *opened ? 0 : AVERROR(ENOMEM);
}

int closeDevice(AVFormatContext*, AVIOContext* opened) {
    freeReader(opened);
    return 0;
}

// "still.<extension>" of letters and digits only: no name of a sequence or a protocol reaches FFmpeg.
std::string neutralName(std::string_view fileName) {
    const auto dot = fileName.rfind('.');
    std::string name = "still";
    if (dot == std::string_view::npos)
        return name;
    std::string extension(fileName.substr(dot + 1));
    // An extension with any character other than a letter or digit, such as "png%d", is dropped
    // and the name stays "still".
    if (extension.empty() || !std::all_of(extension.begin(), extension.end(),
                                          [](unsigned char c) { return std::isalnum(c) != 0; }))
        return name;
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return name + "." + extension;
}

} // namespace

void FormatCloser::operator()(AVFormatContext* format) const {
    // Read before closing, which nulls format; only a reader the caller supplied is freed here.
    AVIOContext* given = (format->flags & AVFMT_FLAG_CUSTOM_IO) ? format->pb : nullptr;
    avformat_close_input(&format);
    freeReader(given);
}

FormatInput openDeviceInput(QIODevice& device, std::string_view fileName) {
    routeFFmpegLog();
    AVFormatContext* format = avformat_alloc_context();
    AVIOContext* reader = format ? deviceReader(device) : nullptr;
    if (!reader) {
        avformat_free_context(format);
        return nullptr;
    }
    // The input reads the device it is given; an image demuxer that opens its picture by name
    // (and ignores the reader it was given) is handed another reader of the device.
    format->pb = reader;
    format->opaque = &device;
    format->io_open = openDevice;
    format->io_close2 = closeDevice;
    // On failure FFmpeg frees the context itself, but not the reader it was given.
    if (avformat_open_input(&format, neutralName(fileName).c_str(), nullptr, nullptr) < 0) {
        freeReader(reader);
        return nullptr;
    }
    return FormatInput(format);
}

} // namespace tandrel
