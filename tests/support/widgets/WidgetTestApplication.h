#pragma once
// The one QApplication of a widget test program, made on first use on Qt's offscreen platform
// (unless the environment chose another).

class QApplication;

namespace tandrel {

QApplication& widgetTestApplication();

} // namespace tandrel
