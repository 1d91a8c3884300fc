/*
 * Allocates an RGBA8 renderbuffer, attaches it as the colour buffer of a new framebuffer, and
 * deletes both on destruction. Each read first binds that framebuffer, so it stays bound
 * afterwards, in place of whatever framebuffer was bound before.
 */
#include "engine/gl/GlOffscreenTarget.h"

#include <GLES3/gl3.h>

namespace tandrel {

GlOffscreenTarget::GlOffscreenTarget(int width, int height) : width_(width), height_(height) {
    glGenRenderbuffers(1, &renderbuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
    // The storage exists before it is attached, and only a colour attachment is made: no depth or
    // stencil buffer.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer_);
}

GlOffscreenTarget::~GlOffscreenTarget() {
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteRenderbuffers(1, &renderbuffer_);
}

std::array<std::uint8_t, 4> GlOffscreenTarget::pixel(int x, int y) const {
    std::array<std::uint8_t, 4> rgba{};
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

void GlOffscreenTarget::read(std::uint8_t* rgba) const {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    // With a pack alignment of 4, RGBA byte rows (width × 4 bytes, always a multiple of 4) come
    // out packed with no padding, which fills the width × height × 4 buffer exactly.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

} // namespace tandrel
