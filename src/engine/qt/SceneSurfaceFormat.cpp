/*
 * Keeps an OpenGL ES default format as it is, and otherwise asks for an OpenGL 3.3 core profile on
 * top of the default.
 */
#include "engine/qt/SceneSurfaceFormat.h"

namespace tandrel {

QSurfaceFormat sceneSurfaceFormat() {
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    if (format.renderableType() != QSurfaceFormat::OpenGLES) {
        format.setRenderableType(QSurfaceFormat::OpenGL);
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
    }
    return format;
}

} // namespace tandrel
