/*
 * Builds inspector forms into a widget the caller gives. addSection appends a folding header and,
 * when the style asks for bodies, an indented body that later rows go into. addRow and the helpers
 * built on it place widgets under the current section through rowParent and addRowWidget. The
 * current section lives in inSection_ and body_ until endSection or the next addSection. awake is
 * meant for after all rows exist.
 */
#include "ui/inspectors/InspectorForm.h"

#include "ui/controls/ControlRole.h"
#include "ui/controls/SectionHeaderView.h"
#include "ui/controls/TaggedPopUpButton.h"
#include "ui/controls/ValueEditor.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>

namespace tandrel {

InspectorForm::InspectorForm(QWidget& form, UserDefaults& defaults, Style style)
    : form_(form), defaults_(defaults), style_(style) {}

SectionHeaderView* InspectorForm::addSection(const QString& title, const QString& role) {
    // Tags count from 1 in the order sections are added; e.g. the third section gets tag 3.
    const int tag = int(sections_.size()) + 1;
    auto* header = withRole(new SectionHeaderView(defaults_, title, tag, &form_), role);
    form_.layout()->addWidget(header);
    sections_.push_back(header);
    inSection_ = true;
    if (style_.sectionBodies) {
        body_ = withRole(new QWidget(&form_), role + QStringLiteral("Body"));
        // The body takes its section's tag, as flat rows do in addRowWidget.
        setViewTag(body_, tag);
        auto* layout = new QVBoxLayout(body_);
        // The 8-pixel left margin gives the indent; 4 pixels below separate the body from the next
        // header.
        layout->setContentsMargins(8, 0, 0, 4);
        form_.layout()->addWidget(body_);
    }
    return header;
}

void InspectorForm::endSection() {
    inSection_ = false;
    // With body_ cleared, rowParent gives the form again.
    body_ = nullptr;
}

void InspectorForm::awake() {
    for (auto* section : sections_)
        section->awake();
}

QWidget* InspectorForm::rowParent() const {
    // A row's widgets are made in this widget, and addRowWidget puts the row in the same widget's
    // layout.
    return body_ ? body_ : &form_;
}

void InspectorForm::addRowWidget(QWidget* row) {
    rowParent()->layout()->addWidget(row);
    // Without bodies, rows after a header take the last section's tag. Rows before the first
    // section or after endSection stay untagged.
    if (!style_.sectionBodies && inSection_)
        setViewTag(row, viewTag(sections_.back()));
}

QWidget* InspectorForm::addLine(const QString& role) {
    auto* line = new QWidget(rowParent());
    if (!role.isEmpty())
        withRole(line, role);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    return addRow(line);
}

QLabel* InspectorForm::addLabel(QWidget* line, const QString& text) {
    auto* label = new QLabel(text, line);
    // With labelWidth 0 each label is as wide as its own text, so controls on different lines need
    // not line up.
    if (style_.labelWidth > 0)
        label->setMinimumWidth(style_.labelWidth);
    line->layout()->addWidget(label);
    return label;
}

TaggedPopUpButton* InspectorForm::addPopUp(const QString& label, const QString& role, const PopUpMenu& menu) {
    // E.g. role "mode" names the line "modeRow" when namedPopUpLines is set.
    QWidget* line = addLine(style_.namedPopUpLines ? role + QStringLiteral("Row") : QString());
    addLabel(line, label);
    auto* popUp = withRole(new TaggedPopUpButton(line), role);
    popUp->setMenu(menu);
    // The cast relies on addLine having given the line a QHBoxLayout. A stretch of 1 gives the
    // pop-up the spare width; 0 keeps it at its own size.
    static_cast<QBoxLayout*>(line->layout())->addWidget(popUp, style_.widePopUps ? 1 : 0);
    return popUp;
}

ValueEditor* InspectorForm::addEditor(const QString& name, const QString& role) {
    return addRow(new ValueEditor(name, role, rowParent()));
}

ValueGridEditor* InspectorForm::addGrid(const QString& role,
                                        const std::vector<std::vector<ValueGridCell>>& cells,
                                        const std::vector<double>& minimums,
                                        const std::vector<double>& maximums) {
    auto* grid = withRole(new ValueGridEditor(cells, rowParent()), role);
    grid->setMinimumValues(minimums);
    grid->setMaximumValues(maximums);
    // Every field steps by 1, whatever its bounds.
    for (std::size_t cell = 0; cell < grid->editorCount(); ++cell)
        grid->setStepValue(cell, 1);
    return addRow(grid);
}

std::array<ValueEditor*, colorSettingCount> InspectorForm::addColorEditors() {
    // QT_TRANSLATE_NOOP only marks the names for translation; they are translated below in the
    // same context. Row i is taken as ColorSetting(i), so this order must match the enum.
    const std::pair<const char*, const char*> rows[] = {
        {QT_TRANSLATE_NOOP("InspectorForm", "Temperature"), "temperatureShiftEditor"},
        {QT_TRANSLATE_NOOP("InspectorForm", "Tint"), "tintShiftEditor"},
        {QT_TRANSLATE_NOOP("InspectorForm", "Saturation"), "saturationEditor"},
        {QT_TRANSLATE_NOOP("InspectorForm", "Brightness"), "brightnessEditor"},
        {QT_TRANSLATE_NOOP("InspectorForm", "Contrast"), "contrastEditor"},
        {QT_TRANSLATE_NOOP("InspectorForm", "Vibrance"), "vibranceEditor"},
    };
    std::array<ValueEditor*, colorSettingCount> editors{};
    for (std::size_t i = 0; i < editors.size(); ++i) {
        const auto setting = ColorSetting(i);
        const ColorRow range = colorRow(setting);
        auto* editor = addEditor(QCoreApplication::translate("InspectorForm", rows[i].first),
                                 QString::fromLatin1(rows[i].second));
        editor->setMinimumValue(range.minimum);
        editor->setMaximumValue(range.maximum);
        editor->setStepValue(0.01);
        // The default comes from colorRow's neutral; e.g. 1 for saturation and 0 for tint.
        editor->setDefaultValue(range.neutral);
        // Brightness and contrast take finer steps near neutral.
        if (setting == ColorSetting::brightness || setting == ColorSetting::contrast)
            editor->setTransferFunction(TransferFunction::twoSidedPower(2));
        editors[i] = editor;
    }
    return editors;
}

} // namespace tandrel
