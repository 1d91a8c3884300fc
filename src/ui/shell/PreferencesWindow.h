#pragma once
// The preferences window: panes chosen by tabs, every pane as wide as the widest one and as high as
// its own content, the window's top edge kept in place when a switch resizes it, as long as the window
// still fits on its screen below it (it grows before the taller pane shows and shrinks after the
// shorter one shows). The selected pane is remembered in
// "PreferenceTabIndex", and the title is the pane's label. A resizable pane may be made taller by the
// user, who gets that height back on returning to it. The window never outgrows its screen's free
// area: a pane too large for it scrolls.
#include <QWidget>

#include <map>
#include <vector>

class QStackedWidget;
class QTabBar;

namespace tandrel {

class UserDefaults;

struct PreferencesPane {
    QString label;
    QWidget* view;
    bool resizable = false;
};

class PreferencesWindow final : public QWidget {
public:
    PreferencesWindow(UserDefaults& defaults, std::vector<PreferencesPane> panes, QWidget* parent = nullptr);

    void showWindow();
    // Out-of-range indexes select the first pane.
    void selectPane(int index);
    int selectedPane() const { return selected_; }
    int fittingWidth() const { return fittingWidth_; }
    int fittingHeight(int index) const;
    QTabBar* tabBar() const { return tabs_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Phase { beforeSelection, afterSelection, none };
    void resizeForPane(int index, Phase phase);
    int contentHeightFor(int paneHeight) const;
    // The largest the window may be on its screen.
    QSize room() const;

    UserDefaults& defaults_;
    std::vector<PreferencesPane> panes_;
    QTabBar* tabs_;
    QStackedWidget* stack_;
    int selected_ = -1;
    int fittingWidth_ = 0;
    std::vector<int> fittingHeights_;
    std::map<int, int> changedHeights_;
    bool resizing_ = false;
};

} // namespace tandrel
