#pragma once
// Still images read from files (or their bytes): turned upright by their orientation tag and converted once
// into the pixel layout the renderer uploads (premultiplied RGBA, 8 bits per channel), in place where
// the decoder's layout allows. Every decode here waits its turn in the memory of DecodeMemory::stills().
//
// A still from this machine's disk and one read from another host take the same decoders in the same
// order: libheif its HEIF pictures, Qt's readers what they claim, FFmpeg the rest (OpenEXR, JPEG 2000,
// run-length Targa and the like). A reader that claims a file and fails on it gives the next its turn.
#include <QByteArray>
#include <QImage>
#include <QSize>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

class QIODevice;

namespace tandrel {

inline constexpr QImage::Format renderedImageFormat = QImage::Format_RGBA8888_Premultiplied;

// Why a still gives no picture.
enum class StillRefusal {
    unreadable,  // its bytes cannot be read
    unknownKind, // no decoder takes it
    cutShort,    // its picture's data ends before the picture does
    tooLarge,    // wider or taller than 16384 pixels
    damaged,     // the decoders that take its kind fail on it
    abandoned,   // nobody wanted it any more
};

// What the layer says of it: "the picture cannot be decoded: it is cut short" and the like.
std::string stillRefusalDescription(StillRefusal refusal);

// A decoded still, or why there is none.
class DecodedStill {
public:
    DecodedStill(QImage image) : image_(std::move(image)) {}
    DecodedStill(StillRefusal refusal) : refusal_(refusal) {}

    explicit operator bool() const { return image_.has_value(); }
    QImage& operator*() { return *image_; }
    const QImage& operator*() const { return *image_; }
    QImage* operator->() { return &*image_; }
    const QImage* operator->() const { return &*image_; }
    // Set when there is no picture.
    std::optional<StillRefusal> refusal() const { return image_ ? std::nullopt : std::optional(refusal_); }

private:
    std::optional<QImage> image_;
    StillRefusal refusal_ = StillRefusal::damaged;
};

struct StillDecoding {
    // The name the still goes by (a file's or a URL's last part): its extension tells the kinds that
    // carry no mark of their own (Targa) from others.
    std::string_view fileName;
    // Once set the decode stops at its next read of the still's bytes and answers none: a very large
    // picture holds no one up who no longer wants it.
    const std::atomic<bool>* abandoned = nullptr;
    // For a thumbnail: the longer side, which a JPEG decodes to itself (others are scaled afterwards).
    std::optional<int> thumbnailSide;
};

// The still `device` reads from its start, the one decode behind every other here. Pictures wider or
// taller than 16384 pixels are refused (a drawing is rendered to fit instead).
DecodedStill decodeStill(QIODevice& device, const StillDecoding& decoding = {});

DecodedStill decodeImageFile(const std::filesystem::path& file, const std::atomic<bool>* abandoned = nullptr);
// The same for the bytes of an image file held in memory, named `fileName`.
DecodedStill decodeImageData(const QByteArray& data, const std::atomic<bool>* abandoned = nullptr,
                             std::string_view fileName = {});

// What a still's header tells without decoding its pixels: why its picture cannot be decoded (a
// file that cannot be read, a header of a kind Qt's reader takes that is damaged, a JPEG's only when
// its bytes end early as FFmpeg reads past its other faults, a picture wider or taller than 16384
// pixels), or none when its decode may succeed. It reads the first bytes of the still, never more
// than stillProbeBytes whatever its size in pixels, so it may run where waiting is not allowed.
// What it passes can still fail its decode (damaged pixels, data cut short, a kind no decoder
// takes); what it refuses the decode refuses for the same reason.
inline constexpr qint64 stillProbeBytes = 4 << 20;
std::optional<StillRefusal> probeStill(QIODevice& device);
std::optional<StillRefusal> probeStillFile(const std::filesystem::path& file);

// The image scaled to at most `maximumSide` pixels on its longer side (never enlarged), upright.
DecodedStill imageFileThumbnail(const std::filesystem::path& file, int maximumSide,
                                const std::atomic<bool>* abandoned = nullptr);

// `size` scaled to fit `maximumSide` on its longer side, keeping its aspect; unchanged when it fits.
QSize sizeFitting(QSize size, int maximumSide);

} // namespace tandrel
