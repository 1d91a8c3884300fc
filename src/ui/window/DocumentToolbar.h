#pragma once
// The document window's toolbar items: thirteen items made once and handed out by identifier (the
// same object every time), two tracking separators made anew on each request that stand at the
// split view's dividers around the preview, and the default and allowed identifier sets. The
// window keeps the items' images and states current.
#include <QAction>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QToolBar;
class QToolButton;

namespace tandrel {

class CueSegmentedControl;
class SegmentedControl;

namespace toolbarItem {
inline constexpr std::string_view network = "network";
inline constexpr std::string_view add = "add";
inline constexpr std::string_view track = "track";
inline constexpr std::string_view cueList = "cueList";
inline constexpr std::string_view cues = "cues";
inline constexpr std::string_view inspector = "inspector";
inline constexpr std::string_view play = "play";
inline constexpr std::string_view reset = "reset";
inline constexpr std::string_view id = "identify";
inline constexpr std::string_view blank = "blank";
inline constexpr std::string_view view = "view";
inline constexpr std::string_view addAux = "addAux";
inline constexpr std::string_view visibility = "visibility";
inline constexpr std::string_view leadingPreviewSplit = "leadingPreviewSplit";
inline constexpr std::string_view trailingPreviewSplit = "trailingPreviewSplit";
inline constexpr std::string_view space = "space";
inline constexpr std::string_view flexibleSpace = "flexibleSpace";
} // namespace toolbarItem

// The items shown when nothing else was chosen, in order.
std::vector<std::string_view> defaultToolbarItems();
// The items a toolbar may hold: the default set without its spaces, then one space and one
// flexible space. The track and view items are in neither set.
std::vector<std::string_view> allowedToolbarItems();

// A separator standing at one divider of the window's split view.
class TrackingSeparator final : public QAction {
public:
    TrackingSeparator(std::string_view identifier, int divider, QObject* parent);
    int divider() const { return divider_; }

private:
    int divider_;
};

class DocumentToolbar final : public QObject {
public:
    explicit DocumentToolbar(QWidget* owner);

    // The item of an identifier: an item of this toolbar, a new separator for the two split
    // identifiers, none for anything else (a space is the toolbar's own).
    QAction* item(std::string_view identifier);
    // Fills `toolbar` with the items of `identifiers` in order; unknown identifiers are skipped.
    void apply(QToolBar& toolbar, const std::vector<std::string_view>& identifiers);
    // The rewind, ID, blank and view symbols drawn again in `text` (after a change of palette).
    void updateSymbols(const QColor& text);

    QToolButton* networkButton() const { return network_; }
    QToolButton* addButton() const { return add_; }
    SegmentedControl* trackControl() const { return track_; }
    QToolButton* cueListButton() const { return cueList_; }
    CueSegmentedControl* cuesControl() const { return cues_; }
    SegmentedControl* inspectorControl() const { return inspector_; }
    QToolButton* playButton() const { return play_; }
    QToolButton* resetButton() const { return reset_; }
    QToolButton* idButton() const { return id_; }
    QToolButton* blankButton() const { return blank_; }
    QComboBox* viewPopUp() const { return view_; }
    QToolButton* addAuxButton() const { return addAux_; }
    QToolButton* visibilityButton() const { return visibility_; }

private:
    QToolButton* makeButton(std::string_view identifier, const QString& label, bool checkable);
    QAction* addItem(std::string_view identifier, QWidget* view, const QString& label);

    std::vector<std::pair<std::string_view, QAction*>> items_;
    QToolButton* network_;
    QToolButton* add_;
    SegmentedControl* track_;
    QToolButton* cueList_;
    CueSegmentedControl* cues_;
    SegmentedControl* inspector_;
    QToolButton* play_;
    QToolButton* reset_;
    QToolButton* id_;
    QToolButton* blank_;
    QComboBox* view_;
    QToolButton* addAux_;
    QToolButton* visibility_;
};

} // namespace tandrel
