#pragma once
// Render targets of the executor: RGBA16F textures, each with its framebuffer, reused by size.
// Targets idle for a few renders are deleted.

#include <cstdint>
#include <vector>

namespace tandrel {

struct GlTarget {
    unsigned texture = 0;
    unsigned framebuffer = 0;
    int width = 0;
    int height = 0;
};

class GlTexturePool {
public:
    GlTexturePool() = default;
    ~GlTexturePool();
    GlTexturePool(const GlTexturePool&) = delete;
    GlTexturePool& operator=(const GlTexturePool&) = delete;

    GlTarget acquire(int width, int height);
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
    std::vector<Idle> idle_;
};

} // namespace tandrel
