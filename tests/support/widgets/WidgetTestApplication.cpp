#include "support/widgets/WidgetTestApplication.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace tandrel {
namespace {

// The application keeps the modifiers of the last key or mouse event a test sent as those held
// down (a shortcut clicked with Control leaves Control held), and controls that read them would
// then act on the next test's clicks as if it held them too: each test starts with none.
class ModifiersReleasedBeforeEachTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        QWidget target;
        QTest::keyRelease(&target, Qt::Key_Control, Qt::NoModifier);
    }
};

} // namespace

QApplication& widgetTestApplication() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "widget-tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit its children (input devices the test tool made) would outlive
    // what they need.
    static auto* application = [] {
        auto* made = new QApplication(argc, argv);
        ::testing::UnitTest::GetInstance()->listeners().Append(new ModifiersReleasedBeforeEachTest);
        return made;
    }();
    return *application;
}

} // namespace tandrel
