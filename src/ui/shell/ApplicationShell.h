#pragma once
// The controller's application: at launch it registers the settings' defaults, applies and follows
// the appearance setting, and opens the documents it was given or else shows the welcome window
// (when "ShowWelcomeAtLaunch" is set), and shows it again whenever no document is left open; it
// owns the welcome, preferences and about windows (each made on first use and kept), the
// application's commands and menus, and at the end hides its windows and deletes every "Media-"
// folder of the staging area. The player manager window, made on first use too, lists the player
// directory it is given; it opens again at launch when it was open at the end of the last run.
#include "app/UpdateManager.h"
#include "model/foundation/ScopedObserver.h"
#include "ui/controls/KeyRepeatsStayInTheirWindow.h"
#include "ui/media/FileManagerReveal.h"
#include "ui/shell/QtAlertPresenter.h"
#include "ui/shell/TypingActivatesWindow.h"

#include <QObject>
#include <QPalette>

#include <filesystem>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QNetworkAccessManager;
class QWidget;

namespace tandrel {

class AboutWindow;
class CurrentScene;
class DocumentController;
class PlayerManagerController;
class PlayerServerManager;
class PreferencesWindow;
class UserDefaults;
class WelcomeWindow;

class ApplicationShell final : public QObject {
    Q_OBJECT

public:
    // Alerts go to `alerts` when given, else to message boxes.
    ApplicationShell(UserDefaults& defaults, CurrentScene& currentScene, AlertPresenter* alerts = nullptr,
                     QObject* parent = nullptr);
    ~ApplicationShell() override;

    // The directory the player manager lists and scans with; without one it lists nothing. Set
    // before the window is first shown.
    void setPlayerDirectory(std::shared_ptr<PlayerServerManager> directory) {
        directory_ = std::move(directory);
    }

    void launch(const std::vector<std::filesystem::path>& documents);
    // Hides the windows and empties the staging area.
    void terminate();

    void showWelcome();
    // The program always shows a window: the welcome window whenever no document is open (a
    // cancelled open, a document that could not be opened, the last one closed).
    void showWelcomeWithoutDocuments();
    void showPreferences();
    void showAbout();
    void showPlayerManager();
    void checkForUpdates();
    void updateAppearance();

    WelcomeWindow& welcomeWindow();
    PreferencesWindow& preferencesWindow();
    AboutWindow& aboutWindow();
    PlayerManagerController& playerManager();
    DocumentController& documents() { return *documents_; }
    UpdateManager& updates() { return updates_; }

    // The application's menus, for a window's menu bar.
    QMenuBar* makeMenuBar(QWidget* window);
    // The commands every window answers to by their shortcuts.
    const std::vector<QAction*>& commonActions() const { return common_; }

signals:
    // The user closed the welcome window with no document open: the program ends.
    void quitRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeActions();
    // The quit's windows are closed: the program ends.
    void endQuit();
    void openURL(const std::string& url);
    // Tells the operator when `path` could not be shown in a file manager.
    FileManagerReveal::Completion alertWhenRevealFails(const std::filesystem::path& path);
    void reportUpdateCheck(const std::string& message);

    UserDefaults& defaults_;
    CurrentScene& currentScene_;
    QtAlertPresenter messageBoxes_;
    AlertPresenter& alerts_;
    UpdateManager updates_;
    TypingActivatesWindow typingActivates_;
    // Installed after the activation above, so it sees each key first.
    KeyRepeatsStayInTheirWindow heldKeys_;
    std::unique_ptr<DocumentController> documents_;
    std::unique_ptr<WelcomeWindow> welcome_;
    std::unique_ptr<PreferencesWindow> preferences_;
    std::unique_ptr<AboutWindow> about_;
    std::shared_ptr<PlayerServerManager> directory_;
    std::unique_ptr<PlayerManagerController> playerManager_;
    QNetworkAccessManager* network_ = nullptr;
    QPalette systemPalette_;
    ScopedObserver appearanceObserver_;

    QAction* newAction_ = nullptr;
    QAction* openAction_ = nullptr;
    QAction* saveAction_ = nullptr;
    QAction* saveAsAction_ = nullptr;
    QAction* closeAction_ = nullptr;
    QAction* quitAction_ = nullptr;
    // A quit under way: it ends the program once the document windows closed.
    bool quitOnceClosed_ = false;
    QAction* preferencesAction_ = nullptr;
    QAction* welcomeAction_ = nullptr;
    QAction* aboutAction_ = nullptr;
    QAction* playerManagerAction_ = nullptr;
    QAction* checkForUpdatesAction_ = nullptr;
    QAction* helpAction_ = nullptr;
    QAction* playerNotFoundAction_ = nullptr;
    QAction* websiteAction_ = nullptr;
    QAction* revealStagingAction_ = nullptr;
    std::vector<QAction*> common_;
};

// Puts `item` into `anchor`'s menu directly after `anchor` (last when the anchor is last).
void insertActionAfter(QMenu& menu, QAction* anchor, QAction* item);

} // namespace tandrel
