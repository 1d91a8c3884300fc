// The player: this machine as a networked player that plays what controllers push. Its settings
// come from its settings file and the command line ("-key value", e.g. "-remoteControlEnabled YES"
// "-autoResumeEnabled YES"). It shows one player full-screen on each screen ("Mac", "Mac#2", ...),
// following screens as they are plugged in and out; "--headless" runs one player without windows,
// its output drawn offscreen.
// "-PlayerPort <port>" moves its gateway and HTTP server off 44188, "-GatewayBroadcastAddress"
// and "-ControllerGatewayPort" aim its announcements at one address and port (tests).
#include "app/ApplicationSettings.h"
#include "app/DescriptorLimit.h"
#include "app/DisplayConnectionLoss.h"
#include "app/EndingAtExit.h"
#include "app/Lorvane.h"
#include "app/ProcessMemory.h"
#include "app/ThreadsLeft.h"
#include "app/machine/MachineServices.h"
#include "engine/capture/CaptureDevice.h"
#include "engine/environment/PlaybackEnvironment.h"
#include "gateway/NodeIdentity.h"
#include "media/StagingArea.h"
#include "media/StagingAreaCleaner.h"
#include "model/Edition.h"
#include "model/foundation/HostClock.h"
#include "model/foundation/RetiredWorkers.h"
#include "model/foundation/UserDefaults.h"
#include "runtime/BatteryReading.h"
#include "runtime/HeadlessOutput.h"
#include "runtime/ManagedPlayer.h"
#include "runtime/PlaybackPersistence.h"
#include "runtime/PlaybackServer.h"
#include "runtime/PlayerIdentity.h"
#include "runtime/RemoteMediaLink.h"
#include "runtime/ScreenPlayers.h"
#include "runtime/StateResumption.h"
#include "runtime/VideoInputs.h"
#include "settings/CommandLineSettings.h"
#include "settings/SettingsFileStorage.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel::Lorvane {
const Build thisBuild{TANDREL_PLAYER_BETA ? SKU::playerBeta : SKU::player, TANDREL_VERSION,
                      TANDREL_BUILD_NUMBER};
} // namespace tandrel::Lorvane

namespace tandrel {
namespace {

PlaybackServerConfiguration serverConfiguration(const UserDefaults& defaults) {
    PlaybackServerConfiguration configuration;
    const auto port = portSetting(defaults, "PlayerPort", playerGatewayPort);
    configuration.gateway.localPort = port;
    configuration.gateway.serverPort = playerGatewayPort;
    configuration.httpPort = port;
    configuration.controllerPort = portSetting(defaults, "ControllerGatewayPort", controllerGatewayPort);
    if (auto address = defaults.stringForKey("GatewayBroadcastAddress"))
        configuration.gateway.broadcastAddress = *address;
    return configuration;
}

PlaybackServerServices serverServices(PlaybackPersistence& persistence, StagingAreaCleaner& cleaner,
                                      const std::string& computerName) {
    PlaybackServerServices services;
    services.persistence = &persistence;
    services.gateway.identity.appName = Lorvane::productName();
    services.gateway.identity.appVersion = Lorvane::version();
    services.gateway.identity.appBuild = Lorvane::build();
    services.gateway.identity.appSKU = std::string(Lorvane::identifier(Lorvane::sku()));
    services.pageIdentity = {Lorvane::productName(), Lorvane::version(), Lorvane::build(), false};
    services.computerName = computerName;
    services.ownHostNames = {computerName, computerName + ".local", "localhost"};
    services.battery = [] { return readInternalBattery(); };
    services.videoInputs = [] { return videoInputDescriptors(captureDevices().devices()); };
    services.emptyMediaCache = [&cleaner] { cleaner.clean(true); };
    return services;
}

} // namespace
} // namespace tandrel

namespace {

int run(int argc, char** argv) {
    using namespace tandrel;
    // Windows need a GUI application; "--headless" runs without a window system.
    const bool headless = std::any_of(argv + 1, argv + argc, [](const char* argument) {
        return std::string_view(argument) == "--headless";
    });
    // Its windows' GL goes through EGL on X11 unless the environment chooses: GLX crashes in the
    // driver when the display goes while a window is being made, where EGL fails and the loss of
    // the display ends the player in order.
    if (!headless && !qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "xcb_egl");
    std::unique_ptr<QCoreApplication> application = headless ? std::make_unique<QCoreApplication>(argc, argv)
                                                             : std::make_unique<QGuiApplication>(argc, argv);
    const ProcessMemory memory;
    raiseDescriptorLimit();
    QCoreApplication::setApplicationName(QStringLiteral("tandrel-player"));
    QCoreApplication::setApplicationVersion(QString::fromStdString(Lorvane::version()));
    Edition::setCurrent(Lorvane::sku() == Lorvane::SKU::playerBeta ? Edition::Kind::playerBeta
                                                                   : Edition::Kind::player);

    std::vector<std::string> arguments;
    for (const auto& argument : QCoreApplication::arguments())
        arguments.push_back(argument.toStdString());
    auto& defaults = UserDefaults::standard();
    // The diagnostic overlay's lines read these when a controller sends no switches of its own.
    registerApplicationDefaults(defaults);
    useSettings(defaults, defaultSettingsFile("tandrel-player"),
                std::span(arguments).subspan(arguments.empty() ? 0 : 1));

    MachineServices machine(Lorvane::productName());
    const SettingsFileEnd settingsEnd(defaults);
    linkRemoteMediaToEnvironment(PlaybackEnvironment::shared(), defaults);

    int status = 0;
    {
        // The media cache is emptied on a worker of its own: a cache volume that does not answer
        // holds up neither the screen nor the controllers' states.
        StagingAreaCleaner cleaner;
        StagingAreaCleaner::setShared(&cleaner);
        cleaner.removeUnfinishedDownloads();
        PlaybackPersistence persistence(stagingArea(), defaults);
        PlaybackPersistence::setShared(&persistence);
        const std::string computerName = currentHostName();
        PlaybackServer server(serverConfiguration(defaults),
                              serverServices(persistence, cleaner, computerName));
        // Ended by exit() in the middle of its run (its display gone), it closes its gateway and HTTP
        // server first, whose threads would otherwise run on through the process's end, then writes
        // the states its last pass did not and ends the cache's clean, as its end below does.
        EndingAtExit endingAtExit([&server, &persistence, &cleaner](int) {
            server.setRemoteControlEnabled(false);
            persistence.end();
            cleaner.end();
        });
        if (headless) {
            auto manager = PlaybackManager::make(ManagedPlayer::makeEmptyComposition(), server.freeTag());
            ManagedPlayer player(manager, computerName);
            manager->playbackStateDidChange = [&server] { server.playbackStateDidChange(); };
            server.addPlayer(player);
            HeadlessOutput output(player);
            TimerHandle resumption =
                scheduleResumption(server, persistence, playerIdentifier(player.tag()), nullptr);
            status = QCoreApplication::exec();
            server.removePlayer(player);
            manager->playbackStateDidChange = nullptr;
        } else {
            ScreenPlayers players(server, &persistence, computerName);
            status = QCoreApplication::exec();
        }
        // Ends here, the server first: the persistence writes what its last pass did not while the
        // main queue still runs.
    }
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
