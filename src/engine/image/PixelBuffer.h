#pragma once
// Pixels handed to the image recipes from the CPU (decoded still images, video frames, test
// patterns). Immutable once made; each buffer has a process-unique identity, which is what a
// renderer caches its upload by.

#include <cstdint>
#include <memory>
#include <vector>

namespace tandrel {

class PixelBuffer {
public:
    enum class Format {
        rgba8,     // 8 bits per channel, sRGB-encoded
        rgbaFloat, // 32-bit floats per channel, working-space values (may exceed 0…1)
    };

    // Rows run from the top of the picture to its bottom, as image files store them.
    // `premultiplied` tells whether the colour channels are already multiplied by alpha.
    static std::shared_ptr<const PixelBuffer> rgba8(int width, int height, std::vector<std::uint8_t> bytes,
                                                    bool premultiplied = true);
    // The same over bytes that `owner` keeps alive (a decoded picture's own memory, rows packed
    // `width` × 4 bytes apart), read where they lie rather than copied.
    static std::shared_ptr<const PixelBuffer> rgba8(int width, int height, const std::uint8_t* bytes,
                                                    std::shared_ptr<const void> owner,
                                                    bool premultiplied = true);
    static std::shared_ptr<const PixelBuffer> rgbaFloat(int width, int height, std::vector<float> values,
                                                        bool premultiplied = true);

    int width() const { return width_; }
    int height() const { return height_; }
    Format format() const { return format_; }
    bool premultiplied() const { return premultiplied_; }
    std::uint64_t identity() const { return identity_; }
    const void* data() const;

private:
    PixelBuffer(int width, int height, Format format, bool premultiplied);

    int width_;
    int height_;
    Format format_;
    bool premultiplied_;
    std::uint64_t identity_;
    std::vector<std::uint8_t> bytes_;
    std::vector<float> floats_;
    const std::uint8_t* ownedBytes_ = nullptr;
    std::shared_ptr<const void> owner_;
};

} // namespace tandrel
