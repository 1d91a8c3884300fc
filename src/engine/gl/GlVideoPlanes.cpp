#include "engine/gl/GlVideoPlanes.h"

#include "engine/gl/GlProgram.h"
#include "engine/image/VideoConversion.h"

#include <GLES3/gl32.h>

namespace tandrel {

namespace {

struct TextureFormat {
    GLenum internal;
    GLenum format;
    GLenum type;
};

TextureFormat textureFormat(int components, int bytesPerSample) {
    static constexpr GLenum formats[] = {GL_RED_INTEGER, GL_RG_INTEGER, GL_RGB_INTEGER, GL_RGBA_INTEGER};
    static constexpr GLenum bytes[] = {GL_R8UI, GL_RG8UI, GL_RGB8UI, GL_RGBA8UI};
    static constexpr GLenum shorts[] = {GL_R16UI, GL_RG16UI, GL_RGB16UI, GL_RGBA16UI};
    const auto i = std::size_t(components - 1);
    return bytesPerSample == 2 ? TextureFormat{shorts[i], formats[i], GL_UNSIGNED_SHORT}
                               : TextureFormat{bytes[i], formats[i], GL_UNSIGNED_BYTE};
}

} // namespace

GlVideoPlanes::~GlVideoPlanes() {
    for (Plane& plane : planes_)
        if (plane.texture)
            glDeleteTextures(1, &plane.texture);
}

void GlVideoPlanes::upload(Plane& plane, const av::VideoPicture& picture, int index) {
    const av::PlaneFormat& format = picture.format;
    const av::VideoPlane& source = picture.planes[std::size_t(index)];
    const int components = format.components(index);
    const TextureFormat tf = textureFormat(components, format.bytesPerSample());
    if (!plane.texture)
        glGenTextures(1, &plane.texture);
    glBindTexture(GL_TEXTURE_2D, plane.texture);
    if (plane.width != source.width || plane.height != source.height || plane.format != tf.internal) {
        glTexStorage2D(GL_TEXTURE_2D, 1, tf.internal, source.width, source.height);
        // Integer textures are only complete with nearest filtering.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        plane = {plane.texture, source.width, source.height, tf.internal};
    }
    const int pixelBytes = components * format.bytesPerSample();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (source.stride % pixelBytes == 0) {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, source.stride / pixelBytes);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, source.width, source.height, tf.format, tf.type, source.data);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    } else {
        for (int row = 0; row < source.height; ++row)
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row, source.width, 1, tf.format, tf.type,
                            source.data + std::ptrdiff_t(row) * source.stride);
    }
}

void GlVideoPlanes::draw(const av::VideoPicture& picture, GlProgram& program, unsigned framebuffer) {
    const av::PlaneFormat& format = picture.format;
    const int count = format.planeCount();
    for (int i = 0; i < count; ++i) {
        // A texture's storage is immutable: a new size or layout needs a new texture.
        Plane& plane = planes_[std::size_t(i)];
        const av::VideoPlane& source = picture.planes[std::size_t(i)];
        const TextureFormat tf = textureFormat(format.components(i), format.bytesPerSample());
        if (plane.texture &&
            (plane.width != source.width || plane.height != source.height || plane.format != tf.internal)) {
            glDeleteTextures(1, &plane.texture);
            plane = {};
        }
        glActiveTexture(GL_TEXTURE0 + GLenum(i));
        upload(plane, picture, i);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, picture.width, picture.height);
    glUseProgram(program.id());
    for (int i = 0; i < 3; ++i)
        glUniform1i(program.location("P" + std::to_string(i)), std::min(i, count - 1));
    const int layout = format.layout == av::PlaneLayout::yuvPlanar       ? 0
                       : format.layout == av::PlaneLayout::yuvSemiPlanar ? 1
                                                                         : 2;
    glUniform1i(program.location("planeLayout"), layout);
    glUniform2i(program.location("chromaShift"), format.chromaShiftX, format.chromaShiftY);
    glUniform1i(program.location("sampleShift"), format.sampleShift);
    const auto& channels = format.channelOffsets;
    glUniform4i(program.location("channels"), channels[0], channels[1], channels[2], channels[3]);
    const VideoConversion conversion = videoConversion(format, picture.matrix, picture.fullRange);
    glUniformMatrix3fv(program.location("conversion"), 1, GL_TRUE, conversion.matrix.data());
    glUniform3fv(program.location("conversionScale"), 1, conversion.scale.data());
    glUniform3fv(program.location("conversionOffset"), 1, conversion.offset.data());
    glUniform1f(program.location("alphaScale"), conversion.scale[0]);
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

} // namespace tandrel
