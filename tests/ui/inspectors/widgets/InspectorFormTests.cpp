// The form every inspector is built with: a section's rows fold with it, whether they sit in the
// form tagged with their section or in a body of their own, while rows above the first section and
// after its end stay; each style names and lines up its pop-up lines; the colour rows follow the
// colour settings' order and ranges.

#include "ui/inspectors/InspectorForm.h"

#include "model/foundation/UserDefaults.h"
#include "support/widgets/WidgetTestApplication.h"
#include "ui/controls/SectionHeaderView.h"
#include "ui/controls/TaggedPopUpButton.h"
#include "ui/controls/ValueEditor.h"

#include <QBoxLayout>
#include <QLabel>

#include <gtest/gtest.h>

namespace tandrel::test {
namespace {

// Both cases run the same folding checks with different styles. The tagged-rows style leaves the
// pop-up's parent unnamed and its label without a minimum width. The section-bodies style names
// that parent after the pop-up's role plus "Row" and gives the label a minimum width of 72.
TEST(InspectorForm, RowsFoldWithTheirSectionOnlyInEveryStyle) {
    widgetTestApplication();
    const struct {
        const char* name;
        InspectorForm::Style style;
        QString popUpLineName;
        int labelWidth;
    } cases[] = {
        {"tagged rows", {.widePopUps = true}, QString(), 0},
        {"section bodies",
         {.sectionBodies = true, .labelWidth = 72, .namedPopUpLines = true},
         QStringLiteral("layoutPopUpRow"),
         72},
    };
    for (const auto& c : cases) {
        // Tags any failure with the case's name, because both cases share these assertions.
        SCOPED_TRACE(c.name);
        QWidget form;
        new QVBoxLayout(&form);
        // Each case gets its own empty defaults, so no fold state carries over from the previous
        // case.
        UserDefaults defaults{std::make_unique<InMemoryUserDefaultsStorage>()};
        InspectorForm builder(form, defaults, c.style);
        // This line sits above the first section and must stay visible when the section folds. The
        // line added after endSection must stay visible too.
        QWidget* top = builder.addLine(QStringLiteral("topLine"));
        auto* header = builder.addSection(QStringLiteral("Content"), QStringLiteral("contentHeader"));
        auto* popUp = builder.addPopUp(QStringLiteral("Layout"), QStringLiteral("layoutPopUp"),
                                       {{.tag = 0, .title = "Fill"}});
        auto* editor = builder.addEditor(QStringLiteral("Opacity"), QStringLiteral("opacityEditor"));
        builder.endSection();
        QWidget* after = builder.addLine(QStringLiteral("afterLine"));
        // Nothing remembered: the section starts folded.
        builder.awake();

        // isVisibleTo asks about visibility within the form, so these checks work even though the
        // form is never shown.
        EXPECT_FALSE(popUp->isVisibleTo(&form));
        EXPECT_FALSE(editor->isVisibleTo(&form));
        EXPECT_TRUE(top->isVisibleTo(&form));
        EXPECT_TRUE(after->isVisibleTo(&form));
        header->toggleCollapse();
        EXPECT_TRUE(popUp->isVisibleTo(&form));
        EXPECT_TRUE(editor->isVisibleTo(&form));

        // sections() lists headers only, so the lines above and below the section add no entry.
        EXPECT_EQ(builder.sections(), std::vector<SectionHeaderView*>{header});
        EXPECT_EQ(form.findChild<SectionHeaderView*>(QStringLiteral("contentHeader")), header);
        // The pop-up's direct parent is the line the style built for it. Its label is looked up
        // inside that line.
        EXPECT_EQ(popUp->parentWidget()->objectName(), c.popUpLineName);
        auto* label = popUp->parentWidget()->findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QStringLiteral("Layout"));
        EXPECT_EQ(label->minimumWidth(), c.labelWidth);
    }
}

TEST(InspectorForm, ColourRowsFollowTheColourSettings) {
    widgetTestApplication();
    QWidget form;
    new QVBoxLayout(&form);
    UserDefaults defaults{std::make_unique<InMemoryUserDefaultsStorage>()};
    // The builder is a temporary here; only the editors it returns are checked. The empty style
    // braces mean a default style.
    const auto editors = InspectorForm(form, defaults, {}).addColorEditors();
    const struct {
        ColorSetting setting;
        const char* role;
        double minimum, maximum, neutral;
        TransferFunction transfer;
    } rows[] = {
        {ColorSetting::temperature, "temperatureShiftEditor", -1, 1, 0, TransferFunction::linear()},
        {ColorSetting::tint, "tintShiftEditor", -1, 1, 0, TransferFunction::linear()},
        {ColorSetting::saturation, "saturationEditor", 0, 2, 1, TransferFunction::linear()},
        {ColorSetting::brightness, "brightnessEditor", -1, 1, 0, TransferFunction::twoSidedPower(2)},
        {ColorSetting::contrast, "contrastEditor", 0, 2, 1, TransferFunction::twoSidedPower(2)},
        {ColorSetting::vibrance, "vibranceEditor", -1, 1, 0, TransferFunction::linear()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.role);
        // Indexing by the setting's underlying value checks that the returned editors come in
        // ColorSetting order.
        const ValueEditor* editor = editors[std::size_t(row.setting)];
        EXPECT_EQ(editor->objectName(), QString::fromLatin1(row.role));
        // Exact comparison works here because each expected bound and default is a whole number.
        EXPECT_EQ(editor->model().minimumValue(), row.minimum);
        EXPECT_EQ(editor->model().maximumValue(), row.maximum);
        EXPECT_EQ(editor->model().defaultValue(), row.neutral);
        EXPECT_EQ(editor->model().transferFunction(), row.transfer);
    }
}

} // namespace
} // namespace tandrel::test
