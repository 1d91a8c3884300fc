// Keys typed for a field never reach a window where keys act on the show: a click on a greyed field
// (which cannot take the focus) moves the focus to the window's quiet place, as does a focused field
// that is hidden, greyed or deleted; characters typed there are dropped, keys without text go on to
// the window. Fields moved between by the operator, and fields of other windows, are left alone. Keys
// typed after a click in a quiet area (the inspector, the switch of its panes) never reach the show
// until the operator clicks where the show is (a list) or moves to a list by keyboard.
#include "ui/controls/FieldFocusGuard.h"

#include "support/QtEventsEventually.h"
#include "support/widgets/WidgetTestApplication.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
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
        paneSwitch->setMinimumSize(40, 10);
        for (QWidget* child : {list, static_cast<QWidget*>(field), static_cast<QWidget*>(stepper),
                               static_cast<QWidget*>(inspector), paneSwitch})
            layout->addWidget(child);
        auto* controls = new QVBoxLayout(inspector);
        slider->setEnabled(false);
        for (QWidget* child :
             {static_cast<QWidget*>(toggle), static_cast<QWidget*>(slider), static_cast<QWidget*>(label)})
            controls->addWidget(child);
        guard = new FieldFocusGuard(*this);
        guard->addQuietArea(*inspector);
        guard->addQuietArea(*paneSwitch);
        guard->addShowArea(*list);
        resize(240, 200);
        show();
        activateWindow();
    }
    QString live;
    // Stands for a list: keys it does not use go on to the window.
    QWidget* list = new QWidget(this);
    QLineEdit* field = new QLineEdit(this);
    QDoubleSpinBox* stepper = new QDoubleSpinBox(this);
    // Stands for the inspector: controls that take the focus, a greyed one, a label.
    QWidget* inspector = new QWidget(this);
    QCheckBox* toggle = new QCheckBox(QStringLiteral("Slide"), inspector);
    QSlider* slider = new QSlider(Qt::Horizontal, inspector);
    QLabel* label = new QLabel(QStringLiteral("Top"), inspector);
    // Stands for the toolbar's switch of the inspector's panes: it takes no focus.
    QWidget* paneSwitch = new QWidget(this);
    FieldFocusGuard* guard = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (guard->keysReachTheShow())
            live += event->text();
    }
    // As the document window takes the focus for a click its children leave.
    void mousePressEvent(QMouseEvent*) override { setFocus(Qt::MouseFocusReason); }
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

TEST_F(FieldFocusGuardTest, KeysTypedAfterAClickInAQuietAreaReachTheShowOnlyOnceTheShowIsClicked) {
    window.setFocusPolicy(Qt::ClickFocus);
    for (QWidget* clicked : {static_cast<QWidget*>(window.toggle), static_cast<QWidget*>(window.slider),
                             static_cast<QWidget*>(window.label), window.paneSwitch}) {
        SCOPED_TRACE(clicked->metaObject()->className());
        window.field->setFocus(Qt::MouseFocusReason); // a field first, as the player's name
        QTest::mouseClick(clicked, Qt::LeftButton, {}, QPoint(4, 4));
        typeInto("Act 3");
        EXPECT_EQ(window.live, QString());
        // As Qt hands the focus on when the pane under it hides: not the operator's choice.
        window.list->setFocus(Qt::TabFocusReason);
        typeInto("2");
        EXPECT_EQ(window.live, QString()) << "the focus reached a list without a click";
        QTest::mouseClick(window.list, Qt::LeftButton, {}, QPoint(4, 4));
        typeInto("2");
        EXPECT_EQ(window.live, QStringLiteral("2")) << "a click on the list gives the keys back";
        window.live.clear();
    }
    // A click on the window's background leaves the keys quiet; a move to a list by keyboard does not.
    QTest::mouseClick(window.label, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(1, 1));
    typeInto("3");
    EXPECT_EQ(window.live, QString());
    window.guard->giveKeysToTheShow();
    typeInto("3");
    EXPECT_EQ(window.live, QStringLiteral("3"));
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
