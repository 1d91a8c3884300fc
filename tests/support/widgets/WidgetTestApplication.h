#pragma once
// The one QApplication of a widget test program, made on first use on Qt's offscreen platform
// (unless the environment chose another), and a fixture base that makes it before any member
// widget.

#include <gtest/gtest.h>

class QApplication;

namespace tandrel {

QApplication& widgetTestApplication();

class WidgetTestCase : public ::testing::Test {
protected:
    WidgetTestCase() { widgetTestApplication(); }
};

} // namespace tandrel
