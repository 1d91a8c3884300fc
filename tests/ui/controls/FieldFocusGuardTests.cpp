// Keys typed for a field never reach a window where keys act on the show: a click on a greyed field
// (which cannot take the focus) moves the focus to the window's quiet place, as does a focused field
// that is hidden, greyed or deleted; characters typed there are dropped, keys without text go on to
// the window. Fields moved between by the operator, and fields of other windows, are left alone.
#include "ui/controls/FieldFocusGuard.h"

#include "support/QtEventsEventually.h"
#include "support/widgets/WidgetTestApplication.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace tandrel {
namespace {

// A window that acts on every key its children leave, as the document window performs a cue for a
// digit.
class ShowWindow final : public QWidget {
public:
    ShowWindow() {
        auto* layout = new QVBoxLayout(this);
        list->setFocusPolicy(Qt::StrongFocus);
        list->setMinimumSize(100, 40);
        for (QWidget* child : {list, static_cast<QWidget*>(field), static_cast<QWidget*>(stepper)})
            layout->addWidget(child);
        guard = new FieldFocusGuard(*this);
        resize(240, 200);
        show();
        activateWindow();
    }
    QString live;
    // Stands for a list: keys it does not use go on to the window.
    QWidget* list = new QWidget(this);
    QLineEdit* field = new QLineEdit(this);
    QDoubleSpinBox* stepper = new QDoubleSpinBox(this);
    FieldFocusGuard* guard = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override { live += event->text(); }
};

void typeInto(const char* text) {
    for (const char* key = text; *key; ++key)
        QTest::keyClick(QApplication::focusWidget(), *key);
}

class FieldFocusGuardTest : public WidgetTestCase {
protected:
    void SetUp() override {
        ASSERT_TRUE(eventuallyInQtEvents([&] { return window.isActiveWindow(); }));
        window.list->setFocus();
        ASSERT_TRUE(window.list->hasFocus());
    }
    bool quiet() const { return QApplication::focusWidget() == &window.guard->quietPlace(); }

    ShowWindow window;
};

TEST_F(FieldFocusGuardTest, AClickOnAGreyedFieldTakesTheTypingMeantForIt) {
    for (QWidget* greyed : {static_cast<QWidget*>(window.field), static_cast<QWidget*>(window.stepper)}) {
        SCOPED_TRACE(greyed->metaObject()->className());
        window.list->setFocus();
        greyed->setEnabled(false);
        // A spin box is clicked on its text, its line edit.
        QWidget* clicked = greyed->childAt(4, 4) ? greyed->childAt(4, 4) : greyed;
        QTest::mouseClick(clicked, Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_TRUE(quiet());
        typeInto("0.1\r2");
        EXPECT_EQ(window.live, QString());
        greyed->setEnabled(true);
    }
    // Keys without text (the arrows between lists) still reach the window.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    window.list->setFocus();
    typeInto("3");
    EXPECT_EQ(window.live, QStringLiteral("3")) << "the window's keys work where no field is meant";
}

TEST_F(FieldFocusGuardTest, AFocusedFieldThatGoesAwayLeavesTheFocusQuiet) {
    struct Case {
        const char* what;
        std::function<void(QLineEdit&)> takeAway;
    };
    const Case cases[] = {
        {"hidden", [](QLineEdit& field) { field.hide(); }},
        {"greyed", [](QLineEdit& field) { field.setEnabled(false); }},
        {"deleted", [](QLineEdit& field) { delete &field; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* field = new QLineEdit(&window);
        window.layout()->addWidget(field);
        field->show();
        field->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(field->hasFocus());
        c.takeAway(*field);
        EXPECT_TRUE(eventuallyInQtEvents([&] { return quiet(); }));
        typeInto("2");
        EXPECT_EQ(window.live, QString());
    }
}

TEST_F(FieldFocusGuardTest, FocusTheOperatorMovesIsLeftWhereItGoes) {
    window.field->setFocus(Qt::MouseFocusReason);
    window.stepper->setFocus(Qt::TabFocusReason);
    window.list->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.list->hasFocus());
    // Another window's greyed fields are its own business.
    QWidget other;
    auto* greyed = new QLineEdit(&other);
    greyed->setEnabled(false);
    other.show();
    QTest::mouseClick(greyed, Qt::LeftButton);
    EXPECT_FALSE(quiet());
}

} // namespace
} // namespace tandrel
