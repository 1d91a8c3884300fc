#include "media/decoding/ImageDecoding.h"

#include "media/decoding/DecodeMemory.h"
#include "media/decoding/ExifOrientation.h"
#include "media/decoding/HeifDecoding.h"
#include "media/decoding/JpegEnd.h"
#include "media/decoding/QtPath.h"
#include "media/decoding/VideoThumbnail.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <mutex>

namespace tandrel {

namespace {

// Qt refuses images past 128 MB of pixels by default, which leaves an 8K still (8192 x 4608) a
// blank layer. Media may be as large as the renderer's largest texture side on both sides, in the
// widest pixel format a decoder may produce (16 bits per channel, four channels).
constexpr int maximumImageSide = 16384;
constexpr int imageAllocationLimitMegabytes =
    int(qint64(maximumImageSide) * maximumImageSide * 8 / (1024 * 1024));

QImageReader& mediaReader(QImageReader& reader) {
    static std::once_flag raised;
    std::call_once(raised, [] { QImageReader::setAllocationLimit(imageAllocationLimitMegabytes); });
    reader.setAutoTransform(true);
    return reader;
}

bool withinMaximumSize(QSize size) {
    return size.width() <= maximumImageSide && size.height() <= maximumImageSide;
}

// The orientation the reader does not apply itself: that of a PNG's or WebP's EXIF; 1 for others.
int unappliedOrientation(QImageReader& reader) {
    QIODevice* device = reader.device();
    const QByteArray format = reader.format();
    if (!device || device->isSequential() || (format != "png" && format != "webp") ||
        reader.transformation() != QImageIOHandler::TransformationNone)
        return 1;
    const qint64 at = device->pos();
    const int orientation = containerExifOrientation(*device);
    device->seek(at);
    return orientation;
}

// Bytes a decode holds at its height: the picture in its final layout; what the decoder writes
// first when the conversion cannot reuse its memory (another number of bits per pixel); the turned
// copy that an orientation of a quarter turn makes. Unknown sizes count as the largest picture.
std::size_t decodeCost(QImageReader& reader, int unapplied) {
    const QSize size = reader.scaledSize().isValid() ? reader.scaledSize() : reader.size();
    const std::size_t pixels = size.isValid() ? std::size_t(size.width()) * std::size_t(size.height())
                                              : std::size_t(maximumImageSide) * maximumImageSide;
    std::size_t cost = pixels * 4;
    // A reader that failed on a spoilt header may report a format outside Qt's table.
    const QImage::Format decoded = reader.imageFormat();
    const bool known = decoded > QImage::Format_Invalid && decoded < QImage::NImageFormats;
    const int bits = known ? QImage::toPixelFormat(decoded).bitsPerPixel() : 64;
    if (bits != 32)
        cost += (pixels * std::size_t(bits) + 7) / 8;
    if ((reader.transformation() & QImageIOHandler::TransformationRotate90) || unapplied >= 5)
        cost += pixels * 4;
    return cost;
}

bool isAbandoned(const std::atomic<bool>* abandoned) {
    return abandoned && abandoned->load(std::memory_order_relaxed);
}

// A device whose reads fail once its decode is abandoned: the decoders pull the bytes as they go,
// so the one reading from it stops within a few rows.
template <class Device> class AbandonableDevice final : public Device {
public:
    explicit AbandonableDevice(const std::atomic<bool>* abandoned) : abandoned_(abandoned) {}

protected:
    qint64 readData(char* data, qint64 maximum) override {
        if (isAbandoned(abandoned_))
            return -1;
        return Device::readData(data, maximum);
    }

private:
    const std::atomic<bool>* abandoned_;
};

std::optional<QImage> read(QImageReader& reader, const std::atomic<bool>* abandoned) {
    // A drawing is rendered at any size: one larger than the renderer's largest side fits it.
    if (reader.supportsOption(QImageIOHandler::ScaledSize) && reader.format().startsWith("svg") &&
        reader.size().isValid() && !reader.scaledSize().isValid() && !withinMaximumSize(reader.size()))
        reader.setScaledSize(sizeFitting(reader.size(), maximumImageSide));
    // A size the decoder cannot tell before decoding is checked afterwards.
    const QSize decoded = reader.scaledSize().isValid() ? reader.scaledSize() : reader.size();
    if (decoded.isValid() && !withinMaximumSize(decoded))
        return std::nullopt;
    // Qt's reader gives the missing part of a JPEG cut short as flat grey, with no error.
    if (reader.format() == "jpeg" && reader.device() && !reader.device()->isSequential() &&
        !jpegReachesItsEnd(*reader.device()))
        return std::nullopt;
    const int orientation = unappliedOrientation(reader);
    const auto reservation = DecodeMemory::stills().reserve(decodeCost(reader, orientation));
    QImage image = reader.read();
    if (image.isNull() || !withinMaximumSize(image.size()) || isAbandoned(abandoned))
        return std::nullopt;
    if (orientation != 1)
        image = orientedImage(std::move(image), orientation);
    // Converted in the decoder's own memory where the layouts are of one size (JPEG's and most
    // PNGs'): a converted copy would hold the picture twice.
    return std::move(image).convertToFormat(renderedImageFormat);
}

// The first bytes of a file, which tell its kind.
QByteArray fileHead(const std::filesystem::path& file) {
    QFile opened(qtPath(file));
    return opened.open(QIODevice::ReadOnly) ? opened.read(32) : QByteArray();
}

std::optional<QImage> readThumbnail(const std::filesystem::path& file, int maximumSide,
                                    const std::atomic<bool>* abandoned) {
    AbandonableDevice<QFile> device(abandoned);
    device.setFileName(qtPath(file));
    if (!device.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&device);
    mediaReader(reader);
    // The size as stored; the orientation turns the scaled image afterwards, which keeps the
    // longer side within bounds either way. JPEG decodes smaller itself; other decoders' scaled
    // reading (PNG's of palette pictures among them) can give noise, so they decode whole and the
    // picture is scaled afterwards.
    const QSize stored = reader.size();
    if (stored.isValid() && reader.format() == "jpeg")
        reader.setScaledSize(sizeFitting(stored, maximumSide));
    return read(reader, abandoned);
}

// What reads a still: libheif its HEIF pictures, Qt's readers what they take, FFmpeg the rest
// (OpenEXR, JPEG 2000, run-length Targa and the like).
enum class StillDecoder { heif, qt, ffmpeg };

StillDecoder stillDecoderFor(const std::filesystem::path& file) {
    if (isHeif(fileHead(file)))
        return StillDecoder::heif;
    return QImageReader(qtPath(file)).canRead() ? StillDecoder::qt : StillDecoder::ffmpeg;
}

// A still through the decoder its kind needs; `readWithQt` reads the kinds Qt's readers take.
template <class ReadWithQt>
std::optional<QImage> decodeStill(const std::filesystem::path& file, ReadWithQt readWithQt) {
    switch (stillDecoderFor(file)) {
    case StillDecoder::heif:
        return decodeHeifFile(file, maximumImageSide);
    case StillDecoder::ffmpeg:
        return ffmpegStill(file, maximumImageSide);
    case StillDecoder::qt:
        break;
    }
    return readWithQt();
}

} // namespace

QSize sizeFitting(QSize size, int maximumSide) {
    const int longer = std::max(size.width(), size.height());
    if (longer <= maximumSide || longer <= 0)
        return size;
    auto scale = [&](int side) {
        const qint64 rounded =
            (static_cast<qint64>(side) * maximumSide * 2 + longer) / (2 * static_cast<qint64>(longer));
        return std::max(1, static_cast<int>(rounded));
    };
    return {scale(size.width()), scale(size.height())};
}

std::optional<QImage> decodeImageFile(const std::filesystem::path& file, const std::atomic<bool>* abandoned) {
    return decodeStill(file, [&]() -> std::optional<QImage> {
        AbandonableDevice<QFile> device(abandoned);
        device.setFileName(qtPath(file));
        if (!device.open(QIODevice::ReadOnly))
            return std::nullopt;
        QImageReader reader(&device);
        return read(mediaReader(reader), abandoned);
    });
}

std::optional<QImage> decodeImageData(const QByteArray& data, const std::atomic<bool>* abandoned) {
    if (isHeif(data.left(32)))
        return decodeHeifData(data, maximumImageSide);
    AbandonableDevice<QBuffer> buffer(abandoned);
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return read(mediaReader(reader), abandoned);
}

std::optional<QImage> imageFileThumbnail(const std::filesystem::path& file, int maximumSide,
                                         const std::atomic<bool>* abandoned) {
    auto image = decodeStill(file, [&] { return readThumbnail(file, maximumSide, abandoned); });
    if (!image)
        return std::nullopt;
    if (std::max(image->width(), image->height()) > maximumSide)
        *image = image->scaled(sizeFitting(image->size(), maximumSide), Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation);
    return image;
}

} // namespace tandrel
