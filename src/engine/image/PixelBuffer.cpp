/*
 * Builds immutable pixel buffers through three factories. Each one checks its input, stamps the
 * buffer with a fresh identity from one shared atomic counter, and keeps the pixels either in an
 * owned vector or as a borrowed pointer that `owner` keeps alive. data() returns whichever storage
 * the factory filled.
 */
#include "engine/image/PixelBuffer.h"

#include <atomic>
#include <stdexcept>

namespace tandrel {

namespace {
// Starts at 1 and is bumped atomically, so buffers made on any thread get distinct identities.
std::atomic<std::uint64_t> nextIdentity{1};

void checkSize(int width, int height, std::size_t count) {
    // The sizes are multiplied as size_t so that a large width × height does not overflow int; for
    // example, 2 × 3 pixels need exactly 24 values.
    if (width <= 0 || height <= 0 || count != std::size_t(width) * std::size_t(height) * 4)
        throw std::invalid_argument("PixelBuffer: size does not match the pixel data");
}
} // namespace

PixelBuffer::PixelBuffer(int width, int height, Format format, bool premultiplied)
    : width_(width), height_(height), format_(format), premultiplied_(premultiplied),
      identity_(nextIdentity.fetch_add(1)) {}

std::shared_ptr<const PixelBuffer> PixelBuffer::rgba8(int width, int height, std::vector<std::uint8_t> bytes,
                                                      bool premultiplied) {
    checkSize(width, height, bytes.size());
    std::shared_ptr<PixelBuffer> buffer(new PixelBuffer(width, height, Format::rgba8, premultiplied));
    buffer->bytes_ = std::move(bytes);
    return buffer;
}

std::shared_ptr<const PixelBuffer> PixelBuffer::rgba8(int width, int height, const std::uint8_t* bytes,
                                                      std::shared_ptr<const void> owner, bool premultiplied) {
    // No size check is possible here because the pointer carries no length; only null pointers and
    // non-positive sizes are refused.
    if (width <= 0 || height <= 0 || !bytes || !owner)
        throw std::invalid_argument("PixelBuffer: no pixel data");
    std::shared_ptr<PixelBuffer> buffer(new PixelBuffer(width, height, Format::rgba8, premultiplied));
    buffer->ownedBytes_ = bytes;
    buffer->owner_ = std::move(owner);
    return buffer;
}

std::shared_ptr<const PixelBuffer> PixelBuffer::rgbaFloat(int width, int height, std::vector<float> values,
                                                          bool premultiplied) {
    checkSize(width, height, values.size());
    std::shared_ptr<PixelBuffer> buffer(new PixelBuffer(width, height, Format::rgbaFloat, premultiplied));
    buffer->floats_ = std::move(values);
    return buffer;
}

const void* PixelBuffer::data() const {
    // A borrowed pointer is only set by the second factory, which leaves both vectors empty.
    if (ownedBytes_)
        return ownedBytes_;
    return format_ == Format::rgba8 ? static_cast<const void*>(bytes_.data())
                                    : static_cast<const void*>(floats_.data());
}

} // namespace tandrel
