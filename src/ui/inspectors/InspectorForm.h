#pragma once
// How every inspector pane builds its form: sections that fold, the rows under them, labelled
// lines, pop-ups, number rows, value grids and the colour rows, each control named by its role.
// A pane says once how its rows sit (Style) and the builder keeps to it for every row. Rows go
// under the section added last, or at the top of the form before any. Main thread only.
#include "ui/controls/PopUpMenuItems.h"
#include "ui/controls/ValueGridEditor.h"
#include "ui/inspectors/ColorSetting.h"

#include <array>
#include <limits>
#include <vector>

class QLabel;
class QWidget;

namespace tandrel {

class SectionHeaderView;
class TaggedPopUpButton;
class UserDefaults;
class ValueEditor;

class InspectorForm {
public:
    struct Style {
        // Each section's rows go into a body of their own under its header, indented (folding
        // hides the body); otherwise straight into the form, each tagged with its section.
        bool sectionBodies = false;
        // The least width of a line's label, so that the controls after it line up; 0: its text's.
        int labelWidth = 0;
        // A pop-up takes its line's spare width.
        bool widePopUps = false;
        // A pop-up's line is named after the pop-up ("<role>Row").
        bool namedPopUpLines = false;
    };

    // `form`: the widget, with a box layout, the rows go into.
    InspectorForm(QWidget& form, UserDefaults& defaults, Style style);

    // A section headed `title`, tagged by its place among the form's sections (from 1).
    SectionHeaderView* addSection(const QString& title, const QString& role);
    // Rows that follow go at the top of the form again, under no section.
    void endSection();
    const std::vector<SectionHeaderView*>& sections() const { return sections_; }
    // Every section reads the folding the operator left it in; once the rows are in place.
    void awake();

    // The widget a row's widgets are made in.
    QWidget* rowParent() const;
    // Puts `row` under the current section.
    template <class Widget> Widget* addRow(Widget* row) {
        addRowWidget(row);
        return row;
    }
    // An empty line of controls side by side, named `role` when one is given.
    QWidget* addLine(const QString& role = {});
    QLabel* addLabel(QWidget* line, const QString& text);
    // A labelled line holding a pop-up of `menu`; the line is the pop-up's parent.
    TaggedPopUpButton* addPopUp(const QString& label, const QString& role, const PopUpMenu& menu);
    ValueEditor* addEditor(const QString& name, const QString& role);
    // A grid stepping each of its fields by one; unbounded unless bounds are given.
    ValueGridEditor* addGrid(const QString& role, const std::vector<std::vector<ValueGridCell>>& cells,
                             const std::vector<double>& minimums = {-std::numeric_limits<double>::max()},
                             const std::vector<double>& maximums = {std::numeric_limits<double>::max()});
    // The six colour rows in ColorSetting order, each in its range around its neutral value.
    std::array<ValueEditor*, colorSettingCount> addColorEditors();

private:
    void addRowWidget(QWidget* row);

    QWidget& form_;
    UserDefaults& defaults_;
    Style style_;
    std::vector<SectionHeaderView*> sections_;
    bool inSection_ = false;
    QWidget* body_ = nullptr;
};

} // namespace tandrel
