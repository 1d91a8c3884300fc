/*
 * Recycles GL textures between passes, with a framebuffer attached for render targets. acquire,
 * acquireSums and acquireUpload hand out an idle target of the same size, format and framebuffer
 * kind, or make a new one. release parks a target with a generation number, and trim destroys
 * targets that have been idle since before a given generation.
 */
#include "engine/gl/GlTexturePool.h"

#include <GLES3/gl3.h>

#include <algorithm>

namespace tandrel {

unsigned textureForm(const GlTarget& target) {
    const auto powerOfTwo = [](int side) { return side > 0 && (side & (side - 1)) == 0; };
    // Packs the format above two power-of-two bits; for example, a 256×100 target gives (format <<
    // 2) | 2.
    return target.format << 2 | unsigned(powerOfTwo(target.width)) << 1 | unsigned(powerOfTwo(target.height));
}

GlTexturePool::~GlTexturePool() {
    clear();
}

GlTarget GlTexturePool::acquire(int width, int height) {
    return take(width, height, GL_RGBA16F, true);
}

GlTarget GlTexturePool::acquireSums(int width, int height) {
    return take(width, height, GL_RGBA32F, true);
}

GlTarget GlTexturePool::acquireUpload(int width, int height, unsigned format) {
    return take(width, height, format, false);
}

GlTarget GlTexturePool::take(int width, int height, unsigned format, bool framebuffer) {
    auto found = std::find_if(idle_.begin(), idle_.end(), [&](const Idle& i) {
        return i.target.width == width && i.target.height == height && i.target.format == format &&
               (i.target.framebuffer != 0) == framebuffer;
    });
    if (found != idle_.end()) {
        GlTarget target = found->target;
        idle_.erase(found);
        return target;
    }
    // New storage is immutable with a single mip level, and the texture (and the framebuffer, when
    // one is made) stays bound afterwards.
    GlTarget target{0, 0, width, height, format};
    glGenTextures(1, &target.texture);
    glBindTexture(GL_TEXTURE_2D, target.texture);
    glTexStorage2D(GL_TEXTURE_2D, 1, format, width, height);
    if (framebuffer) {
        glGenFramebuffers(1, &target.framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.texture, 0);
    }
    return target;
}

void GlTexturePool::release(const GlTarget& target, std::uint64_t generation) {
    // A target with no texture is dropped, not pooled.
    if (target.texture)
        idle_.push_back({target, generation});
}

void GlTexturePool::trim(std::uint64_t oldestKept) {
    std::erase_if(idle_, [&](const Idle& i) {
        // since is the generation at release, and only targets released before oldestKept are
        // destroyed.
        if (i.since >= oldestKept)
            return false;
        destroy(i.target);
        return true;
    });
}

void GlTexturePool::clear() {
    for (const Idle& i : idle_)
        destroy(i.target);
    idle_.clear();
}

void GlTexturePool::destroy(const GlTarget& target) {
    if (target.framebuffer)
        glDeleteFramebuffers(1, &target.framebuffer);
    if (target.texture)
        glDeleteTextures(1, &target.texture);
}

} // namespace tandrel
