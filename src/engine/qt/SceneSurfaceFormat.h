#pragma once
// The GL surface format a scene view draws with: the executor's shaders need OpenGL 3.3 core (or
// ES 3), and the default format may be older.
#include <QSurfaceFormat>

namespace tandrel {

QSurfaceFormat sceneSurfaceFormat();

} // namespace tandrel
