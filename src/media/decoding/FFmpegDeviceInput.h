#pragma once
// An FFmpeg input that reads a Qt device in place of a file it opens by name: a still's bytes
// wherever they are held (a file here, or the memory a transfer from another host filled). Every
// open the demuxer asks for (the image demuxers open their picture again by name) reads the device
// from its start.
extern "C" {
#include <libavformat/avformat.h>
}

#include <memory>
#include <string_view>

class QIODevice;

namespace tandrel {

// Closes the input, and the reader of a device it was given.
struct FormatCloser {
    void operator()(AVFormatContext* format) const;
};
using FormatInput = std::unique_ptr<AVFormatContext, FormatCloser>;

// The input opened as FFmpeg opens a file named `fileName`, whose extension it weighs beside the
// bytes (a kind without a mark of its own, such as Targa, is known by it alone); only the extension
// of the name is used. None when no demuxer takes it. The device must outlive the input.
FormatInput openDeviceInput(QIODevice& device, std::string_view fileName);

} // namespace tandrel
