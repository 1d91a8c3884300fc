#pragma once
// A headless OpenGL ES 3 context: Mesa's surfaceless EGL platform (or, failing that, the first
// EGL device), no window and no pbuffer; everything renders into framebuffer objects. Used by the
// tests, the benchmarks and off-screen rendering.

#include <memory>
#include <string>

namespace tandrel {

class EglContext {
public:
    // The context made current on this thread, or nothing with the reason in `error`.
    static std::unique_ptr<EglContext> create(std::string* error = nullptr);
    ~EglContext();
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;

    void makeCurrent();
    // "OpenGL ES 3.2 Mesa …", for messages.
    std::string description() const;

private:
    EglContext(void* display, void* context) : display_(display), context_(context) {}
    void* display_;
    void* context_;
};

} // namespace tandrel
