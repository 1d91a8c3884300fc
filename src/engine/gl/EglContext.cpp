/*
 * Makes an OpenGL ES 3.0 context with no surface, for offscreen rendering. openDisplay tries the
 * Mesa surfaceless platform first, then up to eight EGL devices, and returns the first display
 * that initializes. create binds the ES API, makes a context with no config and makes it current.
 * On each failure it cleans up and fills `error`. The destructor releases and destroys the context
 * but leaves the display.
 */
#include "engine/gl/EglContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <cstring>

namespace tandrel {

namespace {

bool hasExtension(const char* list, const char* name) {
    if (!list)
        return false;
    std::size_t length = std::strlen(name);
    // Matches whole space-separated names only, so "EGL_EXT_platform" is not found inside
    // "EGL_EXT_platform_device".
    for (const char* p = std::strstr(list, name); p; p = std::strstr(p + length, name))
        if ((p == list || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0'))
            return true;
    return false;
}

EGLDisplay openDisplay(std::string& why) {
    // EGL_NO_DISPLAY asks for the client extensions, which list the available platforms. The
    // result may be null, which hasExtension treats as no extensions.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        why = "EGL has no eglGetPlatformDisplayEXT";
        return EGL_NO_DISPLAY;
    }
    // When the surfaceless platform is missing or fails to initialize, the device path is tried
    // next.
    if (hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (display != EGL_NO_DISPLAY && eglInitialize(display, &major, &minor))
            return display;
    }
    if (hasExtension(clientExtensions, "EGL_EXT_platform_device")) {
        auto queryDevices =
            reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
        EGLDeviceEXT devices[8];
        EGLint count = 0;
        // At most eight devices are asked for, and `count` tells how many were filled in.
        if (queryDevices && queryDevices(8, devices, &count))
            for (EGLint i = 0; i < count; ++i) {
                EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
                EGLint major = 0, minor = 0;
                if (display != EGL_NO_DISPLAY && eglInitialize(display, &major, &minor))
                    return display;
            }
    }
    why = "no surfaceless EGL platform and no EGL device could be opened";
    return EGL_NO_DISPLAY;
}

} // namespace

std::unique_ptr<EglContext> EglContext::create(std::string* error) {
    std::string why;
    EGLDisplay display = openDisplay(why);
    if (display == EGL_NO_DISPLAY) {
        if (error)
            *error = why;
        return nullptr;
    }
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        if (error)
            *error = "EGL cannot bind the OpenGL ES API";
        return nullptr;
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    // With no surface ever bound, the context needs no config; EGL_NO_CONFIG_KHR depends on
    // EGL_KHR_no_config_context.
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        if (error)
            *error =
                "no OpenGL ES 3 context without a surface (EGL error " + std::to_string(eglGetError()) + ")";
        if (context != EGL_NO_CONTEXT)
            eglDestroyContext(display, context);
        return nullptr;
    }
    return std::unique_ptr<EglContext>(new EglContext(display, context));
}

EglContext::~EglContext() {
    // The display is one per process and other contexts may still use it: it is not terminated.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
}

void EglContext::makeCurrent() {
    // A context is current per thread, so this must run on each thread before that thread issues
    // GL calls.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
}

std::string EglContext::description() const {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return std::string(version ? version : "?") + " on " + (renderer ? renderer : "?");
}

} // namespace tandrel
