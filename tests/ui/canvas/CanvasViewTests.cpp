// The canvas's view over the preview: Qt's points (y down) reach the editor as drawable pixels with
// y up, a drag with the left button moves the selected box once it passes the platform's drag
// distance (a shaky click moves nothing and leaves nothing to undo), a selected layer without a box
// says how to give it one when the pointer is on the preview or presses there, Escape during the drag puts it
// back and ends the drag, and Delete asks for the selection to be deleted.
#include "FakeCanvas.h"
#include "support/ManualMainQueue.h"
#include "support/widgets/WidgetTestApplication.h"
#include "ui/canvas/CanvasView.h"
#include "ui/preview/PreviewView.h"

#include <QApplication>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

namespace tandrel::test {
namespace {

class CanvasViewTest : public WidgetTestCase {
protected:
    CanvasViewTest() {
        box->undoManager = delegate.undo;
        delegate.items = {box};
        delegate.selection = {box};
        preview.resize(400, 300);
        preview.show();
    }

    FakeMainThread mainThread;
    PreviewView preview;
    // x 100–200, y 50–150 from the bottom: on screen from y 150 to 250.
    std::shared_ptr<FakeBox> box = std::make_shared<FakeBox>("A", Rect{100, 50, 100, 100});
    FakeDelegate delegate;
    CanvasView* view = new CanvasView(preview, delegate);
};

TEST_F(CanvasViewTest, PointsTurnYUpAndADragMovesTheBox) {
    ASSERT_EQ(view->geometry(), preview.rect());
    const double scale = view->devicePixelRatioF();
    EXPECT_EQ(view->canvasPoint(QPointF(150, 200)), (Point{150 * scale, 100 * scale}));

    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(150, 200));
    QTest::mouseMove(view, QPoint(170, 190));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(170, 190));
    EXPECT_EQ(box->layoutRect(), (Rect{100 + 20 * scale, 50 + 10 * scale, 100, 100})) << "right and up";
}

TEST_F(CanvasViewTest, AMoveWithinTheDragDistanceIsAClick) {
    const int distance = QApplication::startDragDistance();
    ASSERT_GT(distance, 1);
    const QPoint press(150, 200);
    QTest::mousePress(view, Qt::LeftButton, {}, press);
    QTest::mouseMove(view, press + QPoint(distance - 1, 0));
    EXPECT_FALSE(view->editor().isDragging());
    QTest::mouseRelease(view, Qt::LeftButton, {}, press + QPoint(distance - 1, 0));
    EXPECT_EQ(box->layoutRect(), (Rect{100, 50, 100, 100}));
    EXPECT_FALSE(delegate.undo->canUndo()) << "a click leaves no undo step";

    // Past the distance the drag counts from the press point, not from where it set off.
    QTest::mousePress(view, Qt::LeftButton, {}, press);
    QTest::mouseMove(view, press + QPoint(distance - 1, 0));
    QTest::mouseMove(view, press + QPoint(distance + 4, 0));
    EXPECT_TRUE(view->editor().isDragging());
    QTest::mouseRelease(view, Qt::LeftButton, {}, press + QPoint(distance + 4, 0));
    const double scale = view->devicePixelRatioF();
    EXPECT_EQ(box->layoutRect(), (Rect{100 + (distance + 4) * scale, 50, 100, 100}));
    EXPECT_TRUE(delegate.undo->canUndo());
}

TEST_F(CanvasViewTest, ASelectedLayerWithoutABoxSaysWhyItDoesNotMove) {
    auto fill = std::make_shared<FakeBox>("F", Rect{0, 0, 400, 300}, LayoutEditing::EditingMode::none);
    delegate.items = {fill, box};
    delegate.selection = {fill};
    view->editor().selectionDidChange();
    const QString hint = view->toolTip();
    EXPECT_TRUE(hint.contains(QStringLiteral("Box"))) << hint.toStdString();

    // The press selects what it hit (the canvas), yet says why the layer stayed where it is.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), hint);
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(20, 20));
    QToolTip::hideText();

    // A layer with a box moves: nothing to say.
    delegate.selection = {box};
    view->editor().selectionDidChange();
    EXPECT_TRUE(view->toolTip().isEmpty());
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(150, 200));
    EXPECT_FALSE(QToolTip::isVisible());
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(150, 200));
}

TEST_F(CanvasViewTest, EscapeCancelsTheDragAndDeleteAsksToDeleteTheSelection) {
    int deletions = 0;
    view->deleteSelection = [&] { ++deletions; };
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(150, 200));
    QTest::mouseMove(view, QPoint(180, 200));
    ASSERT_TRUE(view->editor().isDragging());
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(view->editor().isDragging());
    EXPECT_EQ(box->layoutRect(), (Rect{100, 50, 100, 100}));
    QTest::mouseMove(view, QPoint(190, 200));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(190, 200));
    EXPECT_EQ(box->layoutRect(), (Rect{100, 50, 100, 100})) << "the rest of the press moves nothing";
    EXPECT_TRUE(delegate.undo->isUndoRegistrationEnabled());

    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(deletions, 1);
}

} // namespace
} // namespace tandrel::test
