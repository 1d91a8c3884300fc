#include "media/decoding/ImageDecoding.h"

#include "media/decoding/DecodeMemory.h"
#include "media/decoding/ExifOrientation.h"
#include "media/decoding/HeifDecoding.h"
#include "media/decoding/JpegScanData.h"
#include "media/decoding/QtPath.h"
#include "media/decoding/VideoThumbnail.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>
#include <QImageReader>

#include <algorithm>
#include <array>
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

// The still's device as the decoders read it: its reads fail once the decode is abandoned, and as
// the decoders pull the bytes as they go, the one reading stops within a few rows.
class AbandonableDevice final : public QIODevice {
public:
    AbandonableDevice(QIODevice& device, const std::atomic<bool>* abandoned)
        : device_(device), abandoned_(abandoned) {
        QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return device_.isSequential(); }
    qint64 size() const override { return device_.size(); }
    bool seek(qint64 position) override { return QIODevice::seek(position) && device_.seek(position); }

protected:
    qint64 readData(char* data, qint64 maximum) override {
        if (isAbandoned(abandoned_))
            return -1;
        return device_.read(data, maximum);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice& device_;
    const std::atomic<bool>* abandoned_;
};

// The first stillProbeBytes of a still as a header reader sees them: a read past them fails. Says
// whether a read went past them, and whether one met the still's end.
class ProbeDevice final : public QIODevice {
public:
    explicit ProbeDevice(QIODevice& device) : device_(device) {
        QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return device_.size(); }
    bool seek(qint64 position) override { return QIODevice::seek(position) && device_.seek(position); }

    bool passedBound() const { return passedBound_; }
    bool metEnd() const { return metEnd_; }

protected:
    qint64 readData(char* data, qint64 maximum) override {
        const qint64 allowed = std::min(maximum, stillProbeBytes - taken_);
        passedBound_ = passedBound_ || allowed < maximum;
        if (allowed <= 0)
            return -1;
        const qint64 read = device_.read(data, allowed);
        taken_ += std::max<qint64>(read, 0);
        metEnd_ = metEnd_ || read < allowed;
        return read;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice& device_;
    qint64 taken_ = 0;
    bool passedBound_ = false;
    bool metEnd_ = false;
};

// `format`: the kind the reader claimed (which it forgets once it failed on the header).
DecodedStill read(QImageReader& reader, const QByteArray& format, const StillDecoding& decoding) {
    // A drawing is rendered at any size: one larger than the renderer's largest side fits it.
    if (reader.supportsOption(QImageIOHandler::ScaledSize) && format.startsWith("svg") &&
        reader.size().isValid() && !reader.scaledSize().isValid() && !withinMaximumSize(reader.size()))
        reader.setScaledSize(sizeFitting(reader.size(), maximumImageSide));
    // A size the decoder cannot tell before decoding is checked afterwards.
    const QSize decoded = reader.scaledSize().isValid() ? reader.scaledSize() : reader.size();
    if (decoded.isValid() && !withinMaximumSize(decoded))
        return StillRefusal::tooLarge;
    // Qt's reader gives the missing part of a JPEG cut short as flat grey, with no error.
    if (format == "jpeg" && jpegScanDataEndsEarly(*reader.device(), decoding.abandoned))
        return StillRefusal::cutShort;
    const int orientation = unappliedOrientation(reader);
    const auto reservation =
        DecodeMemory::stills().reserve(decodeCost(reader, orientation), decoding.abandoned);
    if (!reservation)
        return StillRefusal::abandoned;
    QImage image = reader.read();
    if (isAbandoned(decoding.abandoned))
        return StillRefusal::abandoned;
    if (image.isNull())
        return StillRefusal::damaged;
    if (!withinMaximumSize(image.size()))
        return StillRefusal::tooLarge;
    if (orientation != 1)
        image = orientedImage(std::move(image), orientation);
    // Converted in the decoder's own memory where the layouts are of one size (JPEG's and most
    // PNGs'): a converted copy would hold the picture twice.
    return std::move(image).convertToFormat(renderedImageFormat);
}

// Through Qt's reader of the kind it sees in the bytes; none of an unknown kind when no reader claims it.
DecodedStill readWithQt(QIODevice& device, const StillDecoding& decoding) {
    QImageReader reader(&device);
    mediaReader(reader);
    if (!reader.canRead())
        return StillRefusal::unknownKind;
    const QByteArray format = reader.format();
    // The size as stored; the orientation turns the scaled image afterwards, which keeps the
    // longer side within bounds either way. JPEG decodes smaller itself; other decoders' scaled
    // reading (PNG's of palette pictures among them) can give noise, so they decode whole and the
    // picture is scaled afterwards.
    const QSize stored = reader.size();
    if (decoding.thumbnailSide && stored.isValid() && format == "jpeg")
        reader.setScaledSize(sizeFitting(stored, *decoding.thumbnailSide));
    return read(reader, format, decoding);
}

DecodedStill readWithHeif(QIODevice& device, const StillDecoding& decoding) {
    QByteArray head = device.peek(32);
    return isHeif(head) ? decodeHeif(device, maximumImageSide, decoding.abandoned)
                        : DecodedStill(StillRefusal::unknownKind);
}

DecodedStill readWithFFmpeg(QIODevice& device, const StillDecoding& decoding) {
    return ffmpegStill(device, decoding.fileName, maximumImageSide, decoding.abandoned);
}

// Refusals that no other decoder could mend: the bytes say so whoever reads them.
bool isFinal(StillRefusal refusal) {
    return refusal == StillRefusal::cutShort || refusal == StillRefusal::tooLarge ||
           refusal == StillRefusal::abandoned || refusal == StillRefusal::unreadable;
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

std::string stillRefusalDescription(StillRefusal refusal) {
    std::string description = "the picture cannot be decoded";
    switch (refusal) {
    case StillRefusal::unreadable:
        return description + ": its file cannot be read";
    case StillRefusal::unknownKind:
        return description + ": it is of no kind a decoder takes";
    case StillRefusal::cutShort:
        return description + ": it is cut short";
    case StillRefusal::tooLarge:
        return description + ": it is wider or taller than " + std::to_string(maximumImageSide) + " pixels";
    case StillRefusal::damaged:
        return description + ": its data is damaged";
    case StillRefusal::abandoned:
        break;
    }
    return description;
}

DecodedStill decodeStill(QIODevice& device, const StillDecoding& decoding) {
    if (!device.isOpen() || device.isSequential())
        return StillRefusal::unreadable;
    AbandonableDevice still(device, decoding.abandoned);
    // In this order: libheif takes only HEIF files, and Qt's readers are checked against FFmpeg's
    // decode of each kind; FFmpeg reads what they leave, and what they claim and fail on.
    using Decoder = DecodedStill (*)(QIODevice&, const StillDecoding&);
    constexpr std::array<Decoder, 3> decoders{readWithHeif, readWithQt, readWithFFmpeg};
    std::optional<StillRefusal> refused;
    for (const Decoder decoder : decoders) {
        if (!still.seek(0))
            return StillRefusal::unreadable;
        DecodedStill decoded = decoder(still, decoding);
        if (isAbandoned(decoding.abandoned))
            return StillRefusal::abandoned;
        if (decoded || isFinal(*decoded.refusal()))
            return decoded;
        if (decoded.refusal() != StillRefusal::unknownKind || !refused)
            refused = decoded.refusal();
    }
    return *refused;
}

std::optional<StillRefusal> probeStill(QIODevice& device) {
    if (!device.isOpen() || device.isSequential() || !device.seek(0))
        return StillRefusal::unreadable;
    ProbeDevice head(device);
    // libheif finds the picture's size among boxes anywhere in the file: its decode checks it.
    if (isHeif(head.peek(32)))
        return std::nullopt;
    QImageReader reader(&head);
    mediaReader(reader);
    // What no Qt reader claims may still be FFmpeg's, which the decode tries; a drawing is drawn to
    // fit at any size.
    if (!reader.canRead())
        return std::nullopt;
    // Taken now: the reader forgets it once it failed on the header.
    const QByteArray format = reader.format();
    if (format.startsWith("svg") || !reader.supportsOption(QImageIOHandler::Size))
        return std::nullopt;
    const QSize size = reader.size();
    if (head.passedBound())
        return std::nullopt;
    if (!size.isValid()) {
        // A header spoilt otherwise than by the file's end may still be FFmpeg's to read.
        if (!head.metEnd())
            return std::nullopt;
        // As the decode tells it: a JPEG whose data ends early is cut short. FFmpeg reads JPEGs past
        // spoilt header segments that Qt's reader fails on, so what else spoils one is the decode's to
        // judge; other kinds are damaged.
        if (format == "jpeg")
            return jpegScanDataEndsEarly(head) ? std::optional(StillRefusal::cutShort) : std::nullopt;
        return StillRefusal::damaged;
    }
    return withinMaximumSize(size) ? std::nullopt : std::optional(StillRefusal::tooLarge);
}

std::optional<StillRefusal> probeStillFile(const std::filesystem::path& file) {
    QFile opened(qtPath(file));
    if (!opened.open(QIODevice::ReadOnly))
        return StillRefusal::unreadable;
    return probeStill(opened);
}

DecodedStill decodeImageFile(const std::filesystem::path& file, const std::atomic<bool>* abandoned) {
    QFile opened(qtPath(file));
    if (!opened.open(QIODevice::ReadOnly))
        return StillRefusal::unreadable;
    const std::string name = file.filename().string();
    return decodeStill(opened, {.fileName = name, .abandoned = abandoned});
}

DecodedStill decodeImageData(const QByteArray& data, const std::atomic<bool>* abandoned,
                             std::string_view fileName) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return decodeStill(buffer, {.fileName = fileName, .abandoned = abandoned});
}

DecodedStill imageFileThumbnail(const std::filesystem::path& file, int maximumSide,
                                const std::atomic<bool>* abandoned) {
    QFile opened(qtPath(file));
    if (!opened.open(QIODevice::ReadOnly))
        return StillRefusal::unreadable;
    const std::string name = file.filename().string();
    DecodedStill image =
        decodeStill(opened, {.fileName = name, .abandoned = abandoned, .thumbnailSide = maximumSide});
    if (image && std::max(image->width(), image->height()) > maximumSide)
        *image = image->scaled(sizeFitting(image->size(), maximumSide), Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation);
    return image;
}

} // namespace tandrel
