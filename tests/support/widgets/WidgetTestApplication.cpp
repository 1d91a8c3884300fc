#include "support/widgets/WidgetTestApplication.h"

#include <QApplication>

namespace tandrel {

QApplication& widgetTestApplication() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "widget-tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit its children (input devices the test tool made) would outlive
    // what they need.
    static auto* application = new QApplication(argc, argv);
    return *application;
}

} // namespace tandrel
