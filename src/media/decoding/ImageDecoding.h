#pragma once
// Still images read from files (or their bytes): turned upright by their orientation tag and converted once
// into the pixel layout the renderer uploads (premultiplied RGBA, 8 bits per channel), in place where
// the decoder's layout allows. Every decode here waits its turn in the memory of DecodeMemory::stills().
#include <QByteArray>
#include <QImage>
#include <QSize>

#include <atomic>
#include <filesystem>
#include <optional>

namespace tandrel {

inline constexpr QImage::Format renderedImageFormat = QImage::Format_RGBA8888_Premultiplied;

// None when the file cannot be read or decoded, or is wider or taller than 16384 pixels. Once
// `abandoned` is set the decode stops at its next read of the file's bytes and answers none: a very
// large picture holds no one up who no longer wants it.
std::optional<QImage> decodeImageFile(const std::filesystem::path& file,
                                      const std::atomic<bool>* abandoned = nullptr);
// The same for the bytes of an image file held in memory.
std::optional<QImage> decodeImageData(const QByteArray& data, const std::atomic<bool>* abandoned = nullptr);

// The image scaled to at most `maximumSide` pixels on its longer side (never enlarged), upright.
std::optional<QImage> imageFileThumbnail(const std::filesystem::path& file, int maximumSide,
                                         const std::atomic<bool>* abandoned = nullptr);

// `size` scaled to fit `maximumSide` on its longer side, keeping its aspect; unchanged when it fits.
QSize sizeFitting(QSize size, int maximumSide);

} // namespace tandrel
