#include "ui/shell/ApplicationShell.h"

#include "app/AboutTexts.h"
#include "app/ApplicationSettings.h"
#include "app/CurrentScene.h"
#include "app/Lorvane.h"
#include "media/MediaContainer.h"
#include "media/MediaImports.h"
#include "media/StagingArea.h"
#include "model/MediaServerInfo.h"
#include "model/foundation/BoundedQueueEnd.h"
#include "model/foundation/QuitBegun.h"
#include "model/foundation/Topic.h"
#include "model/foundation/UserDefaults.h"
#include "players/PlayerServerManager.h"
#include "ui/controls/QtText.h"
#include "ui/media/FileManagerReveal.h"
#include "ui/playermanager/PlayerManagerController.h"
#include "ui/shell/AboutWindow.h"
#include "ui/shell/DocumentController.h"
#include "ui/shell/PreferencePanes.h"
#include "ui/shell/PreferencesWindow.h"
#include "ui/shell/WelcomeWindow.h"
#include "ui/window/DocumentPanes.h"
#include "ui/window/SceneDocumentWindowController.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStyle>
#include <QStyleFactory>
#include <QUrl>

namespace tandrel {

namespace {

QPalette darkPalette() {
    QPalette palette;
    const QColor window(0x2b, 0x2b, 0x2d), base(0x1e, 0x1e, 0x20), text(0xe8, 0xe8, 0xea);
    const QColor accent(0x3d, 0x8b, 0xfd);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0xa0));
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3d));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, accent.lighter(120));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x70, 0x70, 0x74));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x70, 0x70, 0x74));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x70, 0x70, 0x74));
    return palette;
}

QAction* makeAction(const QString& title, const char* name, QObject* parent,
                    QKeySequence shortcut = QKeySequence()) {
    auto* action = new QAction(title, parent);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(shortcut);
    // A held key gives one command: its repeats would act on the window the first one brought
    // forward (Ctrl+W held closed the last document, then the welcome window that replaced it).
    action->setAutoRepeat(false);
    action->setShortcutContext(Qt::WindowShortcut);
    return action;
}

} // namespace

void insertActionAfter(QMenu& menu, QAction* anchor, QAction* item) {
    auto actions = menu.actions();
    auto at = actions.indexOf(anchor);
    if (at < 0 || at + 1 >= actions.size())
        menu.addAction(item);
    else
        menu.insertAction(actions[at + 1], item);
}

ApplicationShell::ApplicationShell(UserDefaults& defaults, CurrentScene& currentScene, AlertPresenter* alerts,
                                   QObject* parent)
    : QObject(parent), defaults_(defaults), currentScene_(currentScene),
      alerts_(alerts ? *alerts : messageBoxes_), updates_(defaults, alerts_),
      documents_(std::make_unique<DocumentController>(defaults, currentScene, alerts_)) {
    makeActions();
    documents_->setWindowDecorator([this](QMainWindow& window) {
        window.setMenuBar(makeMenuBar(&window));
        window.addActions({common_.begin(), common_.end()});
        if (auto* document = dynamic_cast<SceneDocumentWindowController*>(&window))
            document->playerList().setPlayerManagerWindow([this] { return &playerManager(); });
    });
    // Closing the last document brings the welcome window back; closing that quits. With no document
    // open there is nothing left to ask about: the loop ends once the close is done.
    connect(documents_.get(), &DocumentController::lastDocumentClosed, this,
            &ApplicationShell::showWelcomeWithoutDocuments);
    connect(
        this, &ApplicationShell::quitRequested, qApp,
        [] {
            quitBegun::mark();
            QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
}

ApplicationShell::~ApplicationShell() = default;

void ApplicationShell::makeActions() {
    newAction_ = makeAction(QStringLiteral("New Scene"), "newDocumentAction", this, QKeySequence::New);
    openAction_ = makeAction(QStringLiteral("Open…"), "openDocumentAction", this, QKeySequence::Open);
    saveAction_ = makeAction(QStringLiteral("Save…"), "saveDocumentAction", this, QKeySequence::Save);
    closeAction_ = makeAction(QStringLiteral("Close"), "closeWindowAction", this, QKeySequence::Close);
    saveAsAction_ = makeAction(QStringLiteral("Save As…"), "saveDocumentAsAction", this,
                               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    connect(saveAction_, &QAction::triggered, this, [this] { documents_->saveActiveDocument(); });
    connect(saveAsAction_, &QAction::triggered, this, [this] { documents_->saveActiveDocumentAs(); });
    connect(closeAction_, &QAction::triggered, this, [] {
        if (auto* window = QApplication::activeWindow())
            window->close();
    });
    quitAction_ = makeAction(QStringLiteral("Quit ") + qt(Lorvane::displayName()), "quitAction", this,
                             QKeySequence(Qt::CTRL | Qt::Key_Q));
    preferencesAction_ = makeAction(QStringLiteral("Preferences…"), "preferencesAction", this,
                                    QKeySequence(Qt::CTRL | Qt::Key_Comma));
    welcomeAction_ = makeAction(QStringLiteral("Welcome to ") + qt(Lorvane::displayName()), "welcomeAction",
                                this, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_1));
    aboutAction_ = makeAction(QStringLiteral("About ") + qt(Lorvane::displayName()), "aboutAction", this);
    playerManagerAction_ = makeAction(QStringLiteral("Player Manager"), "showPlayerManagerAction", this,
                                      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_2));
    checkForUpdatesAction_ = makeAction(QStringLiteral("Check for Updates…"), "checkForUpdatesAction", this);
    helpAction_ = makeAction(qt(Lorvane::displayName()) + QStringLiteral(" Help"), "helpAction", this,
                             QKeySequence::HelpContents);
    playerNotFoundAction_ =
        makeAction(QStringLiteral("Players Not Found?"), "playerNotFoundHelpAction", this);
    websiteAction_ = makeAction(QStringLiteral("Website"), "websiteAction", this);
    revealStagingAction_ =
        makeAction(QStringLiteral("Show Media Staging Folder"), "revealStagingFolderAction", this);

    // While the welcome window is the active one, its own commands run (they put it away).
    connect(newAction_, &QAction::triggered, this, [this] {
        if (welcome_ && welcome_->isActiveWindow())
            welcome_->newDocument();
        else
            documents_->newDocument();
    });
    connect(openAction_, &QAction::triggered, this, [this] {
        if (welcome_ && welcome_->isActiveWindow())
            welcome_->openDocument();
        else
            documents_->openWithDialog(nullptr);
    });
    // A document window whose user cancels closing keeps the application running. The player
    // manager closes with the others, but opens again at the next launch when it was open.
    // Every show is asked about in turn, the one being saved too; the program ends once the last
    // window closed (some once their saves are written).
    connect(quitAction_, &QAction::triggered, this, [this] {
        quitOnceClosed_ = true;
        documents_->closeAllDocuments();
        // With no window left to close (none open, or none asked about), nothing else ends it.
        if (documents_->documentCount() == 0 && quitOnceClosed_)
            endQuit();
    });
    // The quit is the operator's only while meant: a Cancel on a question about a show it closes, a
    // save that failed, or a new show opened meanwhile take it back.
    connect(documents_.get(), &DocumentController::closeCancelled, this, [this] { quitOnceClosed_ = false; });
    for (QAction* takesQuitBack : {newAction_, openAction_})
        connect(takesQuitBack, &QAction::triggered, this, [this] {
            quitOnceClosed_ = false;
            documents_->takeBackCloseAll();
        });
    connect(preferencesAction_, &QAction::triggered, this, &ApplicationShell::showPreferences);
    connect(welcomeAction_, &QAction::triggered, this, &ApplicationShell::showWelcome);
    connect(aboutAction_, &QAction::triggered, this, &ApplicationShell::showAbout);
    connect(playerManagerAction_, &QAction::triggered, this, &ApplicationShell::showPlayerManager);
    connect(checkForUpdatesAction_, &QAction::triggered, this, &ApplicationShell::checkForUpdates);
    connect(helpAction_, &QAction::triggered, this, [this] { openURL(websitePage({"help"})); });
    connect(playerNotFoundAction_, &QAction::triggered, this, [this] {
        openURL(websitePage({"help", "no-players"}));
    });
    connect(websiteAction_, &QAction::triggered, this, [this] { openURL(websiteURL()); });
    connect(revealStagingAction_, &QAction::triggered, this,
            [this] { FileManagerReveal().showFolder(stagingArea(), alertWhenRevealFails(stagingArea())); });
    common_ = {newAction_,         openAction_,    closeAction_,         quitAction_,
               preferencesAction_, welcomeAction_, playerManagerAction_, helpAction_};
}

QMenuBar* ApplicationShell::makeMenuBar(QWidget* window) {
    auto* bar = new QMenuBar(window);
    auto* file = bar->addMenu(QStringLiteral("&File"));
    file->addAction(newAction_);
    file->addAction(openAction_);
    file->addSeparator();
    file->addAction(closeAction_);
    file->addAction(saveAction_);
    file->addAction(saveAsAction_);
    file->addSeparator();
    file->addAction(preferencesAction_);
    file->addSeparator();
    file->addAction(quitAction_);
    auto* windowMenu = bar->addMenu(QStringLiteral("&Window"));
    windowMenu->addAction(welcomeAction_);
    windowMenu->addAction(playerManagerAction_);
    auto* help = bar->addMenu(QStringLiteral("&Help"));
    help->addAction(helpAction_);
    help->addAction(playerNotFoundAction_);
    help->addAction(websiteAction_);
    help->addAction(revealStagingAction_);
    help->addSeparator();
    help->addAction(aboutAction_);
    insertActionAfter(*help, aboutAction_, checkForUpdatesAction_);
    return bar;
}

void ApplicationShell::launch(const std::vector<std::filesystem::path>& documents) {
    registerApplicationDefaults(defaults_);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    systemPalette_ = QApplication::style()->standardPalette();
    updateAppearance();
    appearanceObserver_ = defaults_.observeChanges(
        [this] { QMetaObject::invokeMethod(this, &ApplicationShell::updateAppearance, Qt::AutoConnection); });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &ApplicationShell::terminate);
    // The welcome window comes back whenever no document is open, so the last window to close is
    // never the end by itself (a dialog or an alert shown from the welcome window may be): the
    // program ends when the user closes the welcome window with no document open, or quits.
    QApplication::setQuitOnLastWindowClosed(false);

    std::size_t opened = 0;
    for (const auto& document : documents)
        opened += documents_->openDocument(document) ? 1 : 0;
    if (defaults_.boolForKey(PlayerManagerController::openKey))
        showPlayerManager();
    if (opened > 0)
        return;
    // Without a window the program could not be reached (there is no menu bar outside windows):
    // with the welcome window switched off, a new document shows instead.
    if (defaults_.boolForKey(showWelcomeAtLaunchKey))
        showWelcome();
    else
        documents_->newDocument();
}

void ApplicationShell::updateAppearance() {
    switch (appearanceSetting(defaults_.integerForKey(appAppearanceKey))) {
    case Appearance::dark:
        QApplication::setPalette(darkPalette());
        break;
    case Appearance::light:
        QApplication::setPalette(QApplication::style()->standardPalette());
        break;
    case Appearance::system:
        QApplication::setPalette(systemPalette_);
        break;
    }
}

void ApplicationShell::terminate() {
    quitBegun::mark();
    for (auto* window : QApplication::topLevelWidgets())
        window->hide();
    // Nothing writes into the staging area once it is cleared: thumbnails and downloads end first.
    MediaContainer::endAllWork();
    // On a worker, waited for within a bound: a cache volume that does not answer holds up no end,
    // nor does an import's copy stuck on a share, which is waited for there before the area it
    // writes in is emptied.
    const auto wait = DocumentController::terminationFileWorkWait;
    if (!endQueueWithin(std::make_shared<WorkQueue>("StagingArea.end", 1), wait, [] {
            MediaImports::waitForCutImports();
            MediaContainer::cleanStagingArea(false, true);
        }))
        logTopic(LogLevel::warning, Topic::mediaContainer,
                 "The staging area could not be emptied: its volume, or a share an import copies from, "
                 "does not answer after " +
                     std::to_string(wait.count()) + " s.");
}

WelcomeWindow& ApplicationShell::welcomeWindow() {
    if (!welcome_) {
        WelcomeActions actions{
            [this] { documents_->newDocument(); },
            // The welcome window goes meanwhile; it comes back when the dialog opens nothing.
            [this] { documents_->openWithDialog(nullptr); },
            [this](const std::filesystem::path& path) {
                documents_->openDocument(path);
                showWelcomeWithoutDocuments();
            },
            [this](const std::filesystem::path& path) {
                FileManagerReveal().showItem(path, alertWhenRevealFails(path));
            },
        };
        welcome_ = std::make_unique<WelcomeWindow>(defaults_, std::move(actions));
        welcome_->installEventFilter(this);
        welcome_->addActions({common_.begin(), common_.end()});
        auto* menu = new QMenu(welcome_.get());
        menu->setObjectName(QStringLiteral("applicationMenu"));
        menu->addActions(
            {preferencesAction_, playerManagerAction_, aboutAction_, checkForUpdatesAction_, helpAction_});
        menu->addSeparator();
        menu->addAction(quitAction_);
        welcome_->setApplicationMenu(menu);
    }
    return *welcome_;
}

void ApplicationShell::showWelcome() {
    welcomeWindow().showWindow();
}

bool ApplicationShell::eventFilter(QObject* watched, QEvent* event) {
    if (watched == welcome_.get() && event->type() == QEvent::Close && documents_->documentCount() == 0)
        emit quitRequested();
    return QObject::eventFilter(watched, event);
}

void ApplicationShell::endQuit() {
    quitOnceClosed_ = false;
    // The player manager opens again at the next launch when it was open at the end.
    const bool managerOpen = playerManager_ && playerManager_->isVisible();
    QApplication::closeAllWindows();
    if (playerManager_)
        defaults_.set(PlayerManagerController::openKey, Json(managerOpen));
    quitBegun::mark();
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void ApplicationShell::showWelcomeWithoutDocuments() {
    if (documents_->documentCount() == 0 && quitOnceClosed_)
        return endQuit();
    if (documents_->documentCount() == 0 && !welcomeWindow().isVisible())
        showWelcome();
}

PreferencesWindow& ApplicationShell::preferencesWindow() {
    if (!preferences_) {
        // Shown to be opened on another device: an address it can reach.
        auto serverAddress = []() -> std::optional<std::string> {
            auto server = sharedMediaServer();
            return server ? std::optional(server->reachableURL()) : std::nullopt;
        };
        std::vector<PreferencesPane> panes = {
            {QStringLiteral("General"), makeGeneralPane(defaults_)},
            {QStringLiteral("Networking"), new NetworkingPane(defaults_, serverAddress)},
            {QStringLiteral("Diagnostics"), makeDiagnosticsPane(defaults_)},
            {QStringLiteral("Updates"), new UpdatesPane(defaults_, updates_, [this] { checkForUpdates(); })},
        };
        preferences_ = std::make_unique<PreferencesWindow>(defaults_, std::move(panes));
        preferences_->addActions({common_.begin(), common_.end()});
    }
    return *preferences_;
}

void ApplicationShell::showPreferences() {
    preferencesWindow().showWindow();
}

AboutWindow& ApplicationShell::aboutWindow() {
    if (!about_) {
        // No NDI library is loaded in this edition.
        about_ =
            std::make_unique<AboutWindow>(std::nullopt, [this](const std::string& url) { openURL(url); });
        about_->addActions({common_.begin(), common_.end()});
    }
    return *about_;
}

void ApplicationShell::showAbout() {
    aboutWindow().showWindow();
}

PlayerManagerController& ApplicationShell::playerManager() {
    if (!playerManager_) {
        PlayerManagerController::Services services;
        services.defaults = &defaults_;
        if (directory_) {
            services.servers = [directory = directory_]() -> const PlayerServerManager::Servers& {
                return directory->servers();
            };
            services.directory = directory_;
            services.gateway = [directory = directory_] { return directory->client(); };
        }
        // Players are told the media server that runs, by the address they hear this host at (as
        // states name it); none is started only to name it.
        services.source = [](const std::string& to) -> std::optional<std::string> {
            auto server = existingSharedMediaServer();
            return server ? std::optional(server->urlFacing(to)) : std::nullopt;
        };
        playerManager_ = std::make_unique<PlayerManagerController>(std::move(services));
        playerManager_->addActions({common_.begin(), common_.end()});
        auto* menuBar = makeMenuBar(playerManager_.get());
        playerManager_->addMenus(*menuBar);
        playerManager_->setMenuBar(menuBar);
    }
    return *playerManager_;
}

void ApplicationShell::showPlayerManager() {
    playerManager().showWindow();
}

FileManagerReveal::Completion ApplicationShell::alertWhenRevealFails(const std::filesystem::path& path) {
    return presentingRevealFailure(path, [this](const Alert& alert) { alerts_.ask(alert); });
}

void ApplicationShell::openURL(const std::string& url) {
    QDesktopServices::openUrl(QUrl(qt(url)));
}

void ApplicationShell::checkForUpdates() {
    auto feed = updates_.feedAddress();
    if (!feed) {
        reportUpdateCheck(unconfiguredUpdateCheck().message);
        return;
    }
    if (!network_)
        network_ = new QNetworkAccessManager(this);
    QNetworkRequest request{QUrl(qt(*feed))};
    request.setTransferTimeout(15000);
    QNetworkReply* reply = network_->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        UpdateCheckResult result = [&] {
            if (reply->error() != QNetworkReply::NoError)
                return failedUpdateCheck(reply->errorString().toStdString());
            // A feed is a short list; anything much larger is not one.
            QByteArray body = reply->read(1 << 20);
            try {
                return updateCheckResult(Lorvane::version(), parseUpdateFeed(body.toStdString()),
                                         updates_.allowedChannels());
            } catch (const UpdateFeedError& error) {
                return failedUpdateCheck(error.what());
            }
        }();
        reportUpdateCheck(result.message);
    });
}

void ApplicationShell::reportUpdateCheck(const std::string& message) {
    alerts_.ask({Alert::Style::informational, "Software Update", message, {"OK"}});
}

} // namespace tandrel
