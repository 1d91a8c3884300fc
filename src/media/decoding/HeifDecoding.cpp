#include "media/decoding/HeifDecoding.h"

#include "media/decoding/DecodeMemory.h"
#include "media/decoding/ImageDecoding.h"

#include <libheif/heif.h>

#include <memory>

namespace tandrel {

namespace {

using Context = std::unique_ptr<heif_context, decltype(&heif_context_free)>;

// Straight alpha multiplied into the colour, in place.
void premultiply(std::uint8_t* pixels, int width, int height, int stride) {
    for (int y = 0; y < height; ++y) {
        std::uint8_t* pixel = pixels + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < width; ++x, pixel += 4)
            if (const int alpha = pixel[3]; alpha != 255)
                for (int channel = 0; channel < 3; ++channel)
                    pixel[channel] = std::uint8_t((pixel[channel] * alpha + 127) / 255);
    }
}

std::optional<QImage> decodePrimary(const Context& context, int maximumSide) {
    heif_image_handle* handle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &handle).code != heif_error_Ok)
        return std::nullopt;
    const std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handleOwner(
        handle, heif_image_handle_release);
    const int width = heif_image_handle_get_width(handle), height = heif_image_handle_get_height(handle);
    if (width <= 0 || height <= 0 || width > maximumSide || height > maximumSide)
        return std::nullopt;
    // The picture in its final layout, and the coded planes it is converted from (4:2:0, samples of
    // up to 16 bits).
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    const auto reservation = DecodeMemory::stills().reserve(pixels * 4 + pixels * 3);
    heif_image* image = nullptr;
    if (heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code !=
        heif_error_Ok)
        return std::nullopt;
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    const int decodedWidth = heif_image_get_width(image, heif_channel_interleaved);
    const int decodedHeight = heif_image_get_height(image, heif_channel_interleaved);
    if (!plane || decodedWidth <= 0 || decodedHeight <= 0) {
        heif_image_release(image);
        return std::nullopt;
    }
    if (heif_image_handle_has_alpha_channel(handle))
        premultiply(plane, decodedWidth, decodedHeight, stride);
    // The picture stays in libheif's memory, released with the last image that shares it.
    return QImage(
        plane, decodedWidth, decodedHeight, stride, renderedImageFormat,
        [](void* decoded) { heif_image_release(static_cast<heif_image*>(decoded)); }, image);
}

Context newContext() {
    return Context(heif_context_alloc(), heif_context_free);
}

} // namespace

bool isHeif(const QByteArray& head) {
    const auto type =
        heif_check_filetype(reinterpret_cast<const std::uint8_t*>(head.constData()), int(head.size()));
    return type == heif_filetype_yes_supported;
}

std::optional<QImage> decodeHeifFile(const std::filesystem::path& file, int maximumSide) {
    Context context = newContext();
    if (!context || heif_context_read_from_file(context.get(), file.c_str(), nullptr).code != heif_error_Ok)
        return std::nullopt;
    return decodePrimary(context, maximumSide);
}

std::optional<QImage> decodeHeifData(const QByteArray& data, int maximumSide) {
    Context context = newContext();
    if (!context || heif_context_read_from_memory_without_copy(context.get(), data.constData(),
                                                               std::size_t(data.size()), nullptr)
                            .code != heif_error_Ok)
        return std::nullopt;
    return decodePrimary(context, maximumSide);
}

} // namespace tandrel
