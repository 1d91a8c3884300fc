// A grid of numbers as the operator meets it: one value per editable cell in row-major order,
// label cells without value, and one valuesEdited per changed cell, per stepped cell and per cell
// reset.

#include "ui/controls/ValueGridEditor.h"

#include "support/widgets/WidgetTestApplication.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

namespace tandrel {
namespace {

using CellKind = ValueGridCell::Kind;

// A cell's role string becomes its field's objectName, as the first test checks.
ValueGridCell gridField(const char* role, CellKind kind = CellKind::field) {
    return {kind, QString::fromLatin1(role)};
}

class ValueGridEditorTest : public WidgetTestCase {
protected:
    // The bounds apply to every cell; the clamping test shows cell 3 held at 10. The step of 0.5
    // goes only to cell 1, the stepped field. Values fill the cells in row-major order.
    ValueGridEditorTest() {
        grid.setMinimumValues({-10});
        grid.setMaximumValues({10});
        grid.setStepValue(1, 0.5);
        grid.setValues({1, 2, 3, 4});
    }

    ValueGridEditor grid{{{gridField("top"), gridField("left", CellKind::steppedField)},
                          {gridField("bottom"), gridField("right")}}};
    QSignalSpy edited{&grid, &ValueGridEditor::valuesEdited};
};

TEST_F(ValueGridEditorTest, EditableCellsAreTheValuesInRowMajorOrder) {
    ASSERT_EQ(grid.editorCount(), 4u);
    const char* roles[] = {"top", "left", "bottom", "right"};
    for (std::size_t cell = 0; cell < 4; ++cell)
        EXPECT_EQ(grid.field(cell)->objectName(), roles[cell]);
    EXPECT_EQ(grid.field(2)->text(), "3");
    EXPECT_EQ(edited.count(), 0); // the owner's writes tell nothing

    // Label cells, and the empty cell made from {}, add no editor, so this grid has only one
    // value.
    ValueGridEditor labelled{{{{CellKind::label, QStringLiteral("Rows")}, gridField("rows")},
                              {{CellKind::label, QStringLiteral("Gap")}, {}}}};
    ASSERT_EQ(labelled.editorCount(), 1u);
    EXPECT_EQ(labelled.field(0)->objectName(), "rows");
}

TEST_F(ValueGridEditorTest, SteppingOrTypingOneCellTellsOnce) {
    // Stepping cell 1 moves it from 2 to 2.5. Cell 0 is a plain field and has no step button.
    grid.stepUpButton(1)->click();
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(grid.values(), (std::vector<double>{1, 2.5, 3, 4}));
    EXPECT_EQ(grid.stepUpButton(0), nullptr);

    // Typed text past the maximum is held at 10 and counts as one edit.
    grid.field(3)->setText(QStringLiteral("1e20"));
    emit grid.field(3)->editingFinished();
    EXPECT_EQ(edited.count(), 2);
    EXPECT_EQ(grid.values()[3], 10); // held in the range
    EXPECT_EQ(grid.field(3)->text(), "10");

    // The text "nan" is refused: nothing is emitted and the field shows "10" again.
    grid.field(3)->setText(QStringLiteral("nan"));
    emit grid.field(3)->editingFinished();
    EXPECT_EQ(edited.count(), 2);
    EXPECT_EQ(grid.field(3)->text(), "10");
}

TEST_F(ValueGridEditorTest, ResetTellsOncePerCellAfterThatCellIsReset) {
    // Only cell 0 gets the default -1. The expected values show the other cells reset to 0.
    grid.setDefaultValue(0, -1);
    std::vector<std::vector<double>> seen;
    // Recording the values at each emission shows that each signal comes right after its own cell
    // is reset, in row-major order.
    QObject::connect(&grid, &ValueGridEditor::valuesEdited, [&] { seen.push_back(grid.values()); });
    grid.resetValues();
    const std::vector<std::vector<double>> expected = {
        {-1, 2, 3, 4}, {-1, 0, 3, 4}, {-1, 0, 0, 4}, {-1, 0, 0, 0}};
    EXPECT_EQ(seen, expected);
    // After the reset, no cell is active any more.
    for (std::size_t cell = 0; cell < 4; ++cell)
        EXPECT_FALSE(grid.editor(cell).isActive());
    EXPECT_EQ(grid.field(0)->text(), "-1");
}

} // namespace
} // namespace tandrel
