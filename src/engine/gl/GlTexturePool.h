#pragma once
// Textures of the executor, reused by size and format: RGBA16F render targets (each with its
// framebuffer) and the textures pixel buffers are uploaded into. Allocating a texture costs far
// more than filling one, so idle ones are kept for a few renders before they are deleted.

#include <cstdint>
#include <vector>

namespace tandrel {

struct GlTarget {
    unsigned texture = 0;
    unsigned framebuffer = 0; // render targets only
    int width = 0;
    int height = 0;
    unsigned format = 0; // GL internal format
};

// A texture's form as a software GL keys its shader variants: its internal format and whether each
// side is a power of two.
unsigned textureForm(const GlTarget& target);

class GlTexturePool {
public:
    GlTexturePool() = default;
    ~GlTexturePool();
    GlTexturePool(const GlTexturePool&) = delete;
    GlTexturePool& operator=(const GlTexturePool&) = delete;

    // A render target (RGBA16F with a framebuffer).
    GlTarget acquire(int width, int height);
    // A render target of 32-bit floats (RGBA32F), for sums that half floats would round.
    GlTarget acquireSums(int width, int height);
    // A texture to upload into: RGBA8 or RGBA16F, without a framebuffer.
    GlTarget acquireUpload(int width, int height, unsigned format);
    void release(const GlTarget& target, std::uint64_t generation);
    // Deletes targets idle since before `oldestKept`.
    void trim(std::uint64_t oldestKept);
    void clear();

    static void destroy(const GlTarget& target);

private:
    struct Idle {
        GlTarget target;
        std::uint64_t since;
    };
    GlTarget take(int width, int height, unsigned format, bool framebuffer);
    std::vector<Idle> idle_;
};

} // namespace tandrel
