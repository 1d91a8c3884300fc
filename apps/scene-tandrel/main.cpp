// The controller: one running copy per user, its settings from the settings file and the command
// line ("-key value"), documents named on the command line opened at launch. "-MediaServerPort
// <port>" moves its media server off 48184, "-ControllerGatewayPort <port>" its gateway endpoint,
// "-PlayerPort <port>" the port its scans go to (tests).
#include "app/CurrentScene.h"
#include "app/DescriptorLimit.h"
#include "app/DisplayConnectionLoss.h"
#include "app/EndingAtExit.h"
#include "app/Lorvane.h"
#include "app/PlayerServerDirectory.h"
#include "app/ProcessMemory.h"
#include "app/SingleInstance.h"
#include "app/ThreadsLeft.h"
#include "app/machine/MachineServices.h"
#include "document/KeptPlaces.h"
#include "gateway/GatewayHTTPHandler.h"
#include "gateway/wire/GatewayPorts.h"
#include "media/MediaContainer.h"
#include "media/MediaFileLooks.h"
#include "media/StagingArea.h"
#include "media/StagingAreaCleaner.h"
#include "media/server/ModelMediaServer.h"
#include "media/server/SceneCueService.h"
#include "model/Edition.h"
#include "model/MediaServerInfo.h"
#include "model/Scene.h"
#include "model/foundation/MainQueue.h"
#include "model/foundation/RetiredWorkers.h"
#include "model/foundation/StartupWork.h"
#include "model/foundation/UserDefaults.h"
#include "players/PlayerServerManager.h"
#include "settings/CommandLineSettings.h"
#include "settings/SettingsFileStorage.h"
#include "ui/shell/ApplicationShell.h"
#include "ui/shell/DocumentController.h"
#include "ui/shell/QtAlertPresenter.h"
#include "ui/shell/WidgetProbe.h"

#include <QApplication>

#include <string>
#include <vector>

namespace tandrel::Lorvane {
const Build thisBuild{SKU::tandrel, TANDREL_VERSION, TANDREL_BUILD_NUMBER};
} // namespace tandrel::Lorvane

namespace tandrel {
namespace {

// Serves the current scene's media, and its cues to the remote page, from the one application
// media server.
class ApplicationMediaServer final : public SceneMediaServer {
public:
    ~ApplicationMediaServer() override { stop(); }

    // Stops the server and joins its workers: no request is answered from here on, and none starts
    // it again.
    void stop() {
        setMediaServerFactory({});
        resetSharedMediaServer();
        MediaServer::stopShared();
        cues_.reset();
    }

    void serve(const std::shared_ptr<Scene>& scene) override {
        cues_ = scene ? std::make_shared<SceneCueService>(scene) : nullptr;
        auto server = sharedMediaServer();
        if (!server)
            return;
        server->setMediaContainer(scene ? scene->mediaContainer() : nullptr);
        if (auto model = std::dynamic_pointer_cast<ModelMediaServer>(server))
            model->server()->setCueService(cues_);
    }

private:
    // The server holds the cues weakly: they live as long as their scene is the current one.
    std::shared_ptr<SceneCueService> cues_;
};

constexpr Seconds longestStartupHold{3.0};

std::vector<std::filesystem::path> documentArguments(const std::vector<std::string>& arguments) {
    std::vector<std::filesystem::path> documents;
    for (std::size_t at = 1; at < arguments.size(); ++at) {
        if (arguments[at].starts_with('-')) {
            ++at; // a setting's value follows its key
            continue;
        }
        documents.emplace_back(arguments[at]);
    }
    return documents;
}

} // namespace
} // namespace tandrel

namespace {

int run(int argc, char** argv) {
    using namespace tandrel;
    QApplication application(argc, argv);
    displayPlatformMade();
    const ProcessMemory memory;
    raiseDescriptorLimit();
    QApplication::setApplicationName(QStringLiteral("scene-tandrel"));
    QApplication::setApplicationDisplayName(QString::fromStdString(Lorvane::displayName()));
    QApplication::setApplicationVersion(QString::fromStdString(Lorvane::version()));
    Edition::setCurrent(Edition::Kind::controller);
    // Its window never waits on a volume: whether a show's media file is there is looked for on workers.
    MediaFileLooks::setOnWorkers(true);
    // Started by the end-to-end tests, it tells them where its widgets are.
    const auto probe = WidgetProbe::fromEnvironment();

    std::vector<std::string> arguments;
    for (const auto& argument : QApplication::arguments())
        arguments.push_back(argument.toStdString());
    useSettings(UserDefaults::standard(), defaultSettingsFile("scene-tandrel"),
                std::span(arguments).subspan(arguments.empty() ? 0 : 1));

    // Before the alert of a second copy, so that a signal ends that alert too.
    MachineServices machine(Lorvane::productName());
    const SettingsFileEnd settingsEnd(UserDefaults::standard());
    // Ended by exit() in the middle of its run (its display gone), its writer ends as at the end.
    const EndingAtExit settingsEndAtExit([&settingsEnd](int) { settingsEnd.end(); });
    setKeptPlacesFolder(defaultKeptPlacesFolder());
    // Beside the staging area, not in it: the staging area is emptied at the end, and the lock's file
    // must not be what is left there.
    SingleInstanceLock instance{std::string(Lorvane::identifier(Lorvane::sku())),
                                stagingArea().parent_path()};
    if (!instance.isHeld()) {
        // The program's own loop runs the alert (a signal ends both), and its answer ends them.
        QtAlertPresenter().ask(singleInstanceAlert(Lorvane::productName()),
                               [](std::size_t) { QCoreApplication::quit(); });
        QApplication::exec();
        return 0;
    }

    // A controller killed before its end left what its end would have removed: the staging area is
    // this copy's alone while it holds the lock. Emptied on a worker, as the windows come: a home on a
    // volume that does not answer holds up no start.
    StagingAreaCleaner earlierRuns;
    earlierRuns.removeEarlierRuns();
    // Scans go to the whole link, or to "GatewayBroadcastAddress" when that is set, on the players'
    // port or "PlayerPort"; the endpoint listens on "ControllerGatewayPort" when that is set (tests
    // keep them all on the loopback, apart from other runs).
    PlayerServerManagerSettings directorySettings;
    if (const auto address = UserDefaults::standard().stringForKey("GatewayBroadcastAddress"))
        directorySettings.gateway.broadcastAddress = *address;
    directorySettings.gateway.localPort =
        portSetting(UserDefaults::standard(), "ControllerGatewayPort", controllerGatewayPort);
    directorySettings.gateway.serverPort =
        portSetting(UserDefaults::standard(), "PlayerPort", playerGatewayPort);
    const auto manager = PlayerServerManager::make(directorySettings);
    PlayerServerDirectory directory(manager);

    // The media server's files take turns here; it goes after the server, which stops first.
    DownloadSerializer downloads(UserDefaults::standard());
    MediaServer::Services services;
    services.serializer = &downloads;
    services.identity = {Lorvane::productName(), Lorvane::version(), Lorvane::build(), true};
    // "MediaServerPort" moves the media server off its well-known port (tests running side by side).
    MediaServer::Configuration configuration;
    configuration.port = portSetting(UserDefaults::standard(), "MediaServerPort", mediaServerPort);
    setMediaServerFactory(
        [made = modelMediaServerFactory(services, configuration), &route = manager->httpRoute()] {
            auto server = made();
            if (auto model = std::dynamic_pointer_cast<ModelMediaServer>(server))
                model->server()->setGatewayHandler(gatewayHTTPHandler(route));
            return server;
        });

    ApplicationMediaServer mediaServer;
    CurrentScene currentScene(directory, mediaServer);
    CurrentScene::setShared(&currentScene);
    // Ended by exit() in the middle of its run (its display gone), it ends what serves and writes
    // into the staging area, and empties it, as its quit does.
    EndingAtExit endingAtExit([&](int) {
        mediaServer.stop();
        downloads.stop();
        manager->stop();
        MediaContainer::endAllWork();
        earlierRuns.end();
        MediaContainer::cleanStagingArea(false, true);
    });

    // The start-up order: a restarted controller is followed by its players before it does what can
    // wait. Opening the show opens the gateway and the cues, and its first scan goes out a turn
    // later; the links and pushes that follow have the main thread to themselves, while the
    // pictures of the preview and the rows (the GL driver's load and the shaders' compiles, seconds
    // on a loaded machine) wait for the first states to go out, or for `longestStartupHold` when
    // no player answers.
    startupWork::hold();
    const TimerHandle startupHeldNoLonger = mainQueue().scheduleTimer(
        longestStartupHold, [] { startupWork::release("no player was pushed a state in time"); });
    int status = 0;
    {
        ApplicationShell shell(UserDefaults::standard(), currentScene);
        shell.setPlayerDirectory(manager);
        // Terminated, the controller keeps the edits it can without asking anyone.
        machine.quitOnSignals().setLastWords([&shell] { shell.documents().saveEditsWithoutAsking(); });
        shell.launch(documentArguments(arguments));
        status = QApplication::exec();
        machine.quitOnSignals().setLastWords({});
    }
    // Ended in the reverse order of their start: the media server (its workers use the directory's
    // gateway route), then the directory; the container's work ends with the machine's services.
    currentScene.setScene(nullptr);
    CurrentScene::setShared(nullptr);
    mediaServer.stop();
    manager->stop();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    // Also when exit() ends the program in the middle of its run (its display gone), after every
    // other ending.
    const tandrel::EndingAtExit threadsLeftAtExit([](int) { tandrel::noteThreadsLeft(); });
    // Before the application connects to its display, which may already be gone.
    tandrel::endLikeDisplayLossWhenNoDisplayConnects();
    const int status = run(argc, argv);
    // Everything run made has ended by now, and with it every thread the program started.
    tandrel::noteThreadsLeft();
    // Save one stuck where nothing reaches it, which ends with the process here.
    tandrel::RetiredWorkers::endProcessIfWorkersWereLeft(status);
    return status;
}
