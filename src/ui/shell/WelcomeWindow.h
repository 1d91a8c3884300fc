#pragma once
// The start screen while no document is open: the product's name and version, the recent scene
// documents (icon, name, folder), and the new, open and open-recent commands. Holding Control turns
// "Open" (and Return, and a double-click) into "Reveal"; holding Alt swaps the version line for the
// show-at-launch check box. The list follows the settings (where the recent documents live), at most
// one refresh per second.
#include "app/DelayedRefresh.h"
#include "model/foundation/ScopedObserver.h"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QToolButton;

namespace tandrel {

class UserDefaults;

struct WelcomeActions {
    std::function<void()> newDocument;
    std::function<void()> openDocument; // the open dialog
    std::function<void(const std::filesystem::path&)> openRecent;
    std::function<void(const std::filesystem::path&)> reveal;
};

class WelcomeWindow final : public QWidget {
    Q_OBJECT

public:
    WelcomeWindow(UserDefaults& defaults, WelcomeActions actions, QWidget* parent = nullptr);
    ~WelcomeWindow() override;

    // Centres the window, reloads the list and clears its selection when it was hidden; always sets
    // the check box from "ShowWelcomeAtLaunch".
    void showWindow();
    // Reloads the list when the recent documents changed.
    void updateRecents();
    void setRecentsNeedsUpdate() { refresh_.request(); }
    // The application's commands (preferences, about, help, quit) behind a button in the corner.
    void setApplicationMenu(QMenu* menu);

    const std::vector<std::filesystem::path>& recents() const { return recents_; }
    void openSelectedRecent();
    void revealSelectedRecent();
    void newDocument();
    void openDocument();
    // The modifier keys held now decide the open button's title and what the version line shows.
    void modifiersChanged(Qt::KeyboardModifiers modifiers);

signals:
    void recentsReloaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::optional<std::filesystem::path> selectedRecent() const;
    void updateOpenSelectedButton();
    void activateRow(Qt::KeyboardModifiers modifiers);

    UserDefaults& defaults_;
    WelcomeActions actions_;
    std::vector<std::filesystem::path> recents_;
    bool loaded_ = false;
    DelayedRefresh refresh_;
    ScopedObserver defaultsObserver_;

    QLabel* appName_;
    QLabel* version_;
    QCheckBox* showAtLaunch_;
    QListWidget* recentsList_;
    QLabel* recentsEmpty_;
    QPushButton* openSelected_;
    QToolButton* menuButton_;
};

// One row of the recent documents: the file's icon, its name, and its folder ("~" for the home).
QWidget* makeRecentCell(const std::filesystem::path& document, QWidget* parent);

} // namespace tandrel
