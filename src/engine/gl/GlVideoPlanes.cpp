/*
 * Uploads each plane of a decoded video picture into an unsigned-integer texture from the pool,
 * picking the texture format from the plane's component count and sample size. A plane whose
 * stride is a whole number of pixels goes up in one call, with the stride given as the unpack row
 * length; any other plane goes up one row at a time.
 */
#include "engine/gl/GlVideoPlanes.h"

#include <GLES3/gl3.h>

namespace tandrel {

namespace {

struct TextureFormat {
    GLenum internal;
    GLenum format;
    GLenum type;
};

// Components 1 to 4 pick the table entry, and 2 bytes per sample picks 16-bit texels while any
// other size picks 8-bit ones; for example, two one-byte components give RG8UI, read as RG_INTEGER
// bytes.
TextureFormat textureFormat(int components, int bytesPerSample) {
    static constexpr GLenum formats[] = {GL_RED_INTEGER, GL_RG_INTEGER, GL_RGB_INTEGER, GL_RGBA_INTEGER};
    static constexpr GLenum bytes[] = {GL_R8UI, GL_RG8UI, GL_RGB8UI, GL_RGBA8UI};
    static constexpr GLenum shorts[] = {GL_R16UI, GL_RG16UI, GL_RGB16UI, GL_RGBA16UI};
    const auto i = std::size_t(components - 1);
    return bytesPerSample == 2 ? TextureFormat{shorts[i], formats[i], GL_UNSIGNED_SHORT}
                               : TextureFormat{bytes[i], formats[i], GL_UNSIGNED_BYTE};
}

} // namespace

GlVideoPlanes uploadVideoPlanes(const av::VideoPicture& picture, GlTexturePool& pool) {
    const av::PlaneFormat& format = picture.format;
    GlVideoPlanes uploaded;
    uploaded.count = format.planeCount();
    // Rows of any byte length are then read with no padding to a multiple of four.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int i = 0; i < uploaded.count; ++i) {
        const av::VideoPlane& source = picture.planes[std::size_t(i)];
        const int components = format.components(i);
        const TextureFormat tf = textureFormat(components, format.bytesPerSample());
        GlTarget& plane = uploaded.planes[std::size_t(i)];
        plane = pool.acquireUpload(source.width, source.height, tf.internal);
        glBindTexture(GL_TEXTURE_2D, plane.texture);
        const int pixelBytes = components * format.bytesPerSample();
        // Row length is counted in pixels: a stride of 3840 bytes with 2-byte single-component
        // samples gives 1920.
        if (source.stride % pixelBytes == 0) {
            glPixelStorei(GL_UNPACK_ROW_LENGTH, source.stride / pixelBytes);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, source.width, source.height, tf.format, tf.type,
                            source.data);
            // Reset so that later uploads on this context read tightly packed rows.
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        } else {
            for (int row = 0; row < source.height; ++row)
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row, source.width, 1, tf.format, tf.type,
                                source.data + std::ptrdiff_t(row) * source.stride);
        }
    }
    return uploaded;
}

} // namespace tandrel
