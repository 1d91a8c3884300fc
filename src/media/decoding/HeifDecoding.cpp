/*
 * Decodes the primary picture of a HEIF file with libheif, which reads the bytes through a
 * QIODevice adapter as it needs them. decodeHeif seeks the device to its start, loads the context
 * through heifDeviceReader, then hands it to decodePrimary. decodePrimary checks the picture's
 * size, reserves memory from DecodeMemory::stills(), and decodes to interleaved RGBA. Where there
 * is alpha it premultiplies the colour, and it wraps libheif's buffer in a QImage that releases
 * the heif_image when the last copy goes.
 */
#include "media/decoding/HeifDecoding.h"

#include "media/decoding/DecodeMemory.h"
#include "media/decoding/ImageDecoding.h"

#include <QIODevice>

#include <libheif/heif.h>

#include <memory>

namespace tandrel {

namespace {

using Context = std::unique_ptr<heif_context, decltype(&heif_context_free)>;

// Straight alpha multiplied into the colour, in place.
void premultiply(std::uint8_t* pixels, int width, int height, int stride) {
    // Each row starts at its stride, since rows may be padded. Opaque pixels are left alone.
    // Rounding worked through: a colour of 200 with alpha 128 gives (25600 + 127) / 255 = 100.
    for (int y = 0; y < height; ++y) {
        std::uint8_t* pixel = pixels + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < width; ++x, pixel += 4)
            if (const int alpha = pixel[3]; alpha != 255)
                for (int channel = 0; channel < 3; ++channel)
                    pixel[channel] = std::uint8_t((pixel[channel] * alpha + 127) / 255);
    }
}

DecodedStill decodePrimary(const Context& context, int maximumSide, const std::atomic<bool>* abandoned) {
    heif_image_handle* handle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &handle).code != heif_error_Ok)
        return StillRefusal::damaged;
    const std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handleOwner(
        handle, heif_image_handle_release);
    const int width = heif_image_handle_get_width(handle), height = heif_image_handle_get_height(handle);
    if (width <= 0 || height <= 0)
        return StillRefusal::damaged;
    // This is checked before the reservation, so an oversized picture never waits for memory.
    if (width > maximumSide || height > maximumSide)
        return StillRefusal::tooLarge;
    // The picture in its final layout, and the coded planes it is converted from (4:2:0, samples of
    // up to 16 bits).
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    // Four bytes per pixel for the RGBA result, plus three for 4:2:0 planes of 16-bit samples (2
    // for luma, 1 for the quarter-size chroma pair). For 4000 x 3000 that is 48 MB + 36 MB. The
    // memory is held until this function returns.
    const auto reservation = DecodeMemory::stills().reserve(pixels * 4 + pixels * 3, abandoned);
    if (!reservation)
        return StillRefusal::abandoned;
    heif_image* image = nullptr;
    if (heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code !=
        heif_error_Ok)
        return StillRefusal::damaged;
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    const int decodedWidth = heif_image_get_width(image, heif_channel_interleaved);
    const int decodedHeight = heif_image_get_height(image, heif_channel_interleaved);
    // No QImage owns the image yet, so it must be released here.
    if (!plane || decodedWidth <= 0 || decodedHeight <= 0) {
        heif_image_release(image);
        return StillRefusal::damaged;
    }
    if (heif_image_handle_has_alpha_channel(handle))
        premultiply(plane, decodedWidth, decodedHeight, stride);
    // The picture stays in libheif's memory, released with the last image that shares it.
    return QImage(
        plane, decodedWidth, decodedHeight, stride, renderedImageFormat,
        [](void* decoded) { heif_image_release(static_cast<heif_image*>(decoded)); }, image);
}

QIODevice& heifDevice(void* userData) {
    return *static_cast<QIODevice*>(userData);
}

// libheif reads the file as it needs its parts, also while it decodes.
const heif_reader heifDeviceReader{
    .reader_api_version = 1,
    .get_position = [](void* device) -> std::int64_t { return heifDevice(device).pos(); },
    .read = [](void* data, std::size_t size, void* device) -> int {
        // A short read counts as a failure, because libheif asks for exactly `size` bytes.
        return heifDevice(device).read(static_cast<char*>(data), qint64(size)) == qint64(size) ? 0 : -1;
    },
    .seek = [](std::int64_t position, void* device) -> int {
        return heifDevice(device).seek(position) ? 0 : -1;
    },
    .wait_for_file_size = [](std::int64_t size, void* device) -> heif_reader_grow_status {
        // The whole file is already on the device, so this never has to wait.
        return size <= heifDevice(device).size() ? heif_reader_grow_status_size_reached
                                                 : heif_reader_grow_status_size_beyond_eof;
    },
};

} // namespace

bool isHeif(const QByteArray& head) {
    // Only a supported HEIF counts. A HEIF libheif cannot decode is left to the other decoders.
    const auto type =
        heif_check_filetype(reinterpret_cast<const std::uint8_t*>(head.constData()), int(head.size()));
    return type == heif_filetype_yes_supported;
}

DecodedStill decodeHeif(QIODevice& device, int maximumSide, const std::atomic<bool>* abandoned) {
    const Context context(heif_context_alloc(), heif_context_free);
    // The reader reports the device's own position, so the device must start at 0 for libheif's
    // offsets to match the file.
    if (!context || !device.seek(0) ||
        heif_context_read_from_reader(context.get(), &heifDeviceReader, &device, nullptr).code !=
            heif_error_Ok)
        return StillRefusal::damaged;
    return decodePrimary(context, maximumSide, abandoned);
}

} // namespace tandrel
