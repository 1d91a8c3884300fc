/*
 * A gtest fixture that rehearses a show from start to end. It brings up a virtual network, two
 * Xvfb displays, the controller program and player processes on their own hosts, then builds a
 * scene document (or has the operator build it through the controller's widgets) and drives cues
 * by keys or over HTTP. Players are followed through what they announce: keepWatching sends scans
 * from `watcher_` and fills `announced_` and `heard_`, and every wait (programsReach,
 * eventuallyAnnounced) calls it. The first player's display is compared with the engine's own
 * render. Each check goes through note or expect into `timeline_`, which TearDown prints after
 * killing whatever still runs.
 */
#include "RehearsalStage.h"

#include "document/DocumentTypes.h"
#include "document/SceneDocument.h"
#include "document/ScriptedFormatInteraction.h"
#include "engine/playback/PlaybackManager.h"
#include "gateway/wire/GTandrelMessage.h"
#include "media/MediaContainer.h"
#include "media/StagingArea.h"
#include "media/decoding/ImageMediaCache.h"
#include "model/Composition.h"
#include "model/Cue.h"
#include "model/Layer.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/Slide.h"
#include "model/foundation/coding/Coding.h"
#include "model/foundation/coding/PropertyList.h"
#include "model/records/CueMarkState.h"
#include "model/records/GScanInfo.h"
#include "model/records/PlayerData.h"
#include "model/records/SlideState.h"
#include "support/ControllerProgram.h"
#include "support/DisplayPicture.h"
#include "support/Eventually.h"
#include "support/HeadlessPlayerProcess.h"
#include "support/NamespaceProcess.h"
#include "support/ProgramProgress.h"
#include "support/ProgramWidgets.h"
#include "support/TestOutput.h"
#include "support/VideoClips.h"
#include "support/XdoTool.h"
#include "support/playback/PlayerRendering.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <csignal>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace tandrel::test {
namespace {

// A generous bound for a killed program to be reaped on a loaded machine.
constexpr int killBoundMilliseconds = 60'000;
// The engine tests' tolerance for a colour channel.
constexpr double pictureTolerance = 0.02;
// The first player's display: the canvas's shape, small enough to read back quickly.
constexpr int shownWidth = 640, shownHeight = 360;
// The controller's lists, by their objectNames.
const QString playerList = QStringLiteral("playerListOutline");
const QString slideList = QStringLiteral("slideListOutline");
const QString layerList = QStringLiteral("layerListOutline");

// One line of an announced screen for the timeline. The announced slide counts from 0 and is shown
// counting from 1: slide 2 while playing gives "slide 3 playing", and no slide gives "slide -".
std::string screenText(const GScreenInfo& screen) {
    std::ostringstream text;
    text << "slide " << (screen.slideNumber ? std::to_string(*screen.slideNumber + 1) : "-")
         << (screen.playing.value_or(false) ? " playing" : "")
         << (screen.isLoading.value_or(false) ? " loading" : "");
    return text.str();
}

} // namespace

// Holds only when the announced slide equals `slide` (counted from 0) and the player is not
// loading. A missing slide number compares unequal, so it never matches, and a missing loading
// flag counts as not loading.
ScreenCondition onSlide(std::int64_t slide) {
    return [slide](const GScreenInfo& screen) {
        return screen.slideNumber == slide && !screen.isLoading.value_or(false);
    };
}

// Adds the playing flag to onSlide; a missing flag counts as not playing.
ScreenCondition onPlayingSlide(std::int64_t slide) {
    return [slide](const GScreenInfo& screen) {
        return onSlide(slide)(screen) && screen.playing.value_or(false);
    };
}

// `extraHosts_` adds hosts beyond the four SetUp always asks the virtual network for.
RehearsalStage::RehearsalStage(int extraHosts) : extraHosts_(extraHosts) {}

RehearsalStage::~RehearsalStage() = default;

// A player's identifier is its number counted from 1, zero-padded to three digits: player 0 gives
// "rehearsal001" and player 11 gives "rehearsal012". The same string is passed to the player on
// its command line and keys `announced_` and `heard_`.
std::string RehearsalStage::guid(int player) {
    std::ostringstream text;
    text << "rehearsal" << std::setw(3) << std::setfill('0') << player + 1;
    return text.str();
}

void RehearsalStage::SetUp() {
    std::string reason;
    // Without a virtual network the test is skipped, not failed, and TearDown then returns at once
    // because `network_` is null.
    network_ = VirtualNetwork::make(4 + extraHosts_, &reason);
    if (!network_)
        GTEST_SKIP() << "no virtual network: " << reason;
    // Players reach the controller's media server by its multicast-DNS name.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    // The controller's own host name with ".local" resolves to the controller's host inside the
    // virtual network.
    ASSERT_TRUE(network_->setHostNames({{std::string(host) + ".local", controllerHost}}));
    controllerDisplay_ = std::make_unique<VirtualDisplay>(QStringLiteral("1280x800x24"));
    playerDisplay_ =
        std::make_unique<VirtualDisplay>(QStringLiteral("%1x%2x24").arg(shownWidth).arg(shownHeight));
    // An empty display name means its Xvfb did not come up.
    ASSERT_FALSE(controllerDisplay_->name().isEmpty() || playerDisplay_->name().isEmpty())
        << "Xvfb did not start";
    // The widget socket is named by this process's id, so fixtures running at the same time do not
    // share one.
    controllerWidgets_ = std::make_unique<ProgramWidgets>(
        QDir::tempPath() + QStringLiteral("/tandrel-rehearsal-%1.socket").arg(::getpid()),
        controllerDisplay_->name(), controller_);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Each test gets its own folder, wiped first, so logs, homes and caches left by an earlier run
    // cannot satisfy this run's checks.
    work_ = testOutputFolder() / "rehearsal" / test->name();
    std::filesystem::remove_all(work_);
    std::filesystem::create_directories(work_);
    setStagingArea(work_ / "test-staging");
    // The watcher sits on the bridge address, from which keepWatching reaches every host.
    watcher_ = std::make_unique<tandrel::testing::PeerSocket>(network_->bridgeAddress().c_str());
    // Three process slots are ready for the usual three players; startPlayer grows the list for
    // more.
    for (int player = 0; player < 3; ++player)
        players_.push_back(std::make_unique<QProcess>());
}

void RehearsalStage::TearDown() {
    // A skipped SetUp left nothing else to tear down.
    if (!network_)
        return;
    // What the operator saw when the show failed.
    if (HasFailure())
        displayPicture(controllerDisplay_->name())
            .save(QString::fromStdString((work_ / "controller.png").string()));
    // The controller and every player slot are gathered, and each one still running is killed and
    // given up to 5 s to end.
    std::vector<QProcess*> running{&controller_};
    for (auto& player : players_)
        running.push_back(player.get());
    for (auto* process : running)
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    // Each step is printed with its time since `started_`, a cross when it failed, and the event,
    // expected and seen columns.
    std::cout << "The show's timeline (seconds, event, expected, seen):\n";
    for (const auto& step : timeline_)
        std::cout << std::fixed << std::setprecision(1) << std::setw(7) << step.at << "  "
                  << (step.ok ? "  " : "✗ ") << step.event << " | " << step.expected << " | " << step.seen
                  << "\n";
    std::cout << std::flush;
    // The renderer is dropped before the document it rendered from is closed, and the main queue
    // is drained after both.
    rendering_.reset();
    if (document_)
        document_->close();
    document_.reset();
    main_.queue.drain();
    // The work folder is kept only when the test failed.
    if (HasFailure())
        std::cout << "Screenshots and logs kept in " << work_ << "\n";
    else
        std::filesystem::remove_all(work_);
}

// --- The show's document ---

bool RehearsalStage::prepareShowMedia() {
    // Returns false when no clip can be had, so the caller can decide to skip. The clip is copied
    // into the test's own media folder and stored under "clip" in `media_`.
    const auto clip = sharedClip("Clip.mov", "testsrc=duration=30:size=320x180:rate=25");
    if (!clip)
        return false;
    const auto media = work_ / "media";
    std::filesystem::create_directories(media);
    std::filesystem::copy_file(*clip, media / "Clip.mov");
    media_["clip"] = media / "Clip.mov";
    // Flat quarters and halves, so the grid the pictures are compared on never meets an edge.
    QImage still(64, 36, QImage::Format_RGB32);
    still.fill(QColor(200, 30, 40));
    for (int y = 0; y < 36; ++y)
        for (int x = 32; x < 64; ++x)
            still.setPixelColor(x, y, QColor(30, 60, 210));
    // Glass is yellow over its top half; the bottom half stays fully transparent, so what lies
    // beneath shows through there.
    QImage glass(64, 36, QImage::Format_ARGB32);
    glass.fill(Qt::transparent);
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 64; ++x)
            glass.setPixelColor(x, y, QColor(240, 220, 20));
    // Green keyed out but for a white box in the top left quarter.
    QImage key(64, 36, QImage::Format_RGB32);
    // The white box covers 16 of 64 columns and 9 of 36 rows, a quarter of each side.
    key.fill(QColor(0, 255, 0));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 16; ++x)
            key.setPixelColor(x, y, Qt::white);
    // `media_` gets "Still", "Glass" and "Key" beside "clip"; any failed save ends the preparation
    // with false.
    for (const auto& [name, picture] :
         {std::pair{"Still", still}, std::pair{"Glass", glass}, std::pair{"Key", key}}) {
        media_[name] = media / (std::string(name) + ".png");
        if (!picture.save(QString::fromStdString(media_[name].string()), "PNG"))
            return false;
    }
    return true;
}

// Needs prepareShowMedia first, since it imports every file in `media_`. The controller's media
// names are kept in `clipName_` and `stillNames_` (Still, Glass, Key) for later cache lookups and
// renders.
ShowPackage RehearsalStage::buildShowPackage(int lightPlayers, OperatorBuilds operatorBuilds) {
    document_ = SceneDocument::make();
    auto& scene = *document_->scene();
    auto& container = *document_->mediaContainer();
    std::map<std::string, std::string> names;
    for (const auto& [kind, file] : media_)
        names[kind] = container.importFile(file).rawValue;
    clipName_ = names["clip"];
    stillNames_ = {names["Still"], names["Glass"], names["Key"]};

    // The show's two cues exist from the start unless the operator will add them (markCues). Their
    // identifiers are ShowPackage's defaults.
    if (!operatorBuilds.cues) {
        scene.insertCue(ShowPackage{}.rollCue, "Roll", 0, true, nullptr);
        scene.insertCue(ShowPackage{}.glassCue, "Glass", 1, true, nullptr);
    }
    // Group A holds players 0 and 1 and group B player 2. Light players fill group C from player 3
    // on, so lightPlayers 2 gives C players 3 and 4.
    std::vector<std::pair<std::string, std::vector<int>>> groups{{"A", {0, 1}}, {"B", {2}}};
    if (lightPlayers > 0) {
        groups.push_back({"C", {}});
        for (int light = 0; light < lightPlayers; ++light)
            groups.back().second.push_back(3 + light);
    }
    for (const auto& [name, players] : groups) {
        // Each group is appended at the end, so `back()` is the one just inserted.
        scene.insertGroup(PlayerGroup::makeRecord(name), scene.groups().size(), true, nullptr);
        auto group = scene.groups().back();
        // When the operator adds the screens (addPlayersToGroup), the groups are saved without
        // player records.
        for (int player : operatorBuilds.screens ? std::vector<int>{} : players) {
            PlayerData record;
            record.name = "Screen " + std::to_string(player + 1);
            // The network identifier carries the player's guid, which ties the record to the
            // process started with it.
            record.networkIdentifier = "Mac@" + guid(player);
            record.remoteIdentifier = "Mac";
            scene.insertPlayer(record, group, false, nullptr);
        }
        auto composition = group->composition();
        // Group A is left without slides when the operator will drop them (dropSlides).
        const bool dropped = name == "A" && operatorBuilds.slides;
        const std::vector<std::pair<std::string, LayerState>> slides{
            {"Welcome", LayerState{.kind = LayerKind::imageFile, .media = names["Still"]}},
            {"Clip", LayerState{.kind = LayerKind::videoFile, .media = clipName_}},
            {"Glass", LayerState{.kind = LayerKind::imageFile, .media = names["Glass"]}}};
        // Group C's slides get names but no base layer.
        for (std::size_t index = 0; index < (dropped ? 0 : slides.size()); ++index) {
            SlideState state;
            state.name = slides[index].first;
            auto inserted = composition->insertSlide(name + slides[index].first, state, index, nullptr);
            if (name != "C")
                inserted->insertBaseLayer(std::nullopt, slides[index].second, 0, nullptr);
        }
        // Welcome, Roll, Clip, Glass (the cue), Glass (the slide).
        if (!operatorBuilds.cues) {
            // Inserted at item positions 1 and 3, which interleaves the marks with the three
            // slides in the order the next comment lists.
            composition->insertCueMark(ShowPackage{}.rollCue, CueMarkState{}, 1, nullptr);
            composition->insertCueMark(ShowPackage{}.glassCue, CueMarkState{}, 3, nullptr);
        }
        if (name == "A") {
            // Only group A gets the chroma-keyed overlay. It shows on A's three slides, or on none
            // when the slides are to be dropped, in which case dropSlides turns it on slide by
            // slide.
            LayerState overlay{.kind = LayerKind::imageFile, .media = names["Key"]};
            overlay.name = "Key";
            overlay.transparent = LayerTransparency::chromaKeyGreen;
            overlay.visibleOn =
                dropped ? IdentifierMap<bool>{}
                        : IdentifierMap<bool>{{"AWelcome", true}, {"AClip", true}, {"AGlass", true}};
            composition->insertOverlayLayer("Key", overlay, 0, nullptr);
        }
    }
    // A new scene's own first group goes; the show's remain.
    while (scene.groups().size() > groups.size())
        scene.removeGroup(0, nullptr);
    // The package is "Show." plus the scene package extension inside the work folder, saved with
    // saveAs.
    ShowPackage package;
    package.path =
        QString::fromStdString((work_ / "Show.").string()) + QString::fromUtf8(scenePackageExtension.data());
    document_->save(package.path.toStdString(), DocumentType::scenePackage,
                    SceneDocument::SaveOperation::saveAs);
    return package;
}

Json RehearsalStage::sceneTree(const QString& package) {
    // The saved scene is read as a property list; an unreadable package gives an empty tree.
    QFile file(package + QStringLiteral("/Scene.plist"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return parsePlist(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
}

// --- Programs ---

void RehearsalStage::startProgram(QProcess& process, int host, const QString& program,
                                  const QStringList& arguments, const std::string& log,
                                  const QString& display, const QString& widgetProbe) {
    // Each program gets its own home with XDG folders under the work folder. Its config, cache and
    // saved state stay apart from other programs' and can be read afterwards by inPlayerCache and
    // stagingFolders.
    const auto home = work_ / (log + "-home");
    for (const char* folder : {"config", "cache", "data", "runtime"})
        std::filesystem::create_directories(home / folder);
    // The XDG base directory rules require the runtime directory to be accessible by its owner
    // only.
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    auto environment = QProcessEnvironment::systemEnvironment();
    const QString root = QString::fromStdString(home.string());
    environment.insert(QStringLiteral("HOME"), root);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("TANDREL_TEST_INSTANCE"), root);
    // The program gets no address of the test runner's session bus.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // Only the controller is given the widget probe, which ProgramWidgets talks to.
    if (!widgetProbe.isEmpty())
        environment.insert(QStringLiteral("TANDREL_WIDGET_PROBE"), widgetProbe);
    // Without a display the xcb platform is not forced, and the program starts headless.
    if (!display.isEmpty()) {
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Output is appended, so a restarted player writes after its earlier run in the same log,
    // which restartPlayerOverItsOldProcess searches.
    process.setStandardOutputFile(QString::fromStdString((work_ / (log + ".log")).string()),
                                  QIODevice::Append);
    startOnHost(process, *network_, host, program, arguments);
    // On failure the assertion returns from this function and the test fails.
    ASSERT_TRUE(programStarted(process)) << log << " did not start";
}

void RehearsalStage::startPlayer(int player, int host) {
    // The first player shows its screen on a display of its own; the players' broadcasts go to the
    // whole link.
    const QStringList arguments = PlayerCommandLine{.headless = player != 0,
                                                    .broadcastAddress = {},
                                                    .guid = QString::fromStdString(guid(player))}
                                      .arguments();
    // Slots are created on demand, also for one emptied by a move in
    // restartPlayerOverItsOldProcess. A host below 0 means the player's default host.
    if (std::size_t(player) >= players_.size())
        players_.resize(std::size_t(player) + 1);
    if (!players_[std::size_t(player)])
        players_[std::size_t(player)] = std::make_unique<QProcess>();
    startProgram(*players_[std::size_t(player)], host < 0 ? playerHost(player) : host,
                 QStringLiteral(TANDREL_PLAYER), arguments, "player" + std::to_string(player + 1),
                 player == 0 ? playerDisplay_->name() : QString());
}

void RehearsalStage::killPlayer(int player) {
    // `at` throws for a player never given a slot. The note records whether the process ended but
    // never fails the test.
    auto& process = *players_.at(std::size_t(player));
    ::kill(pid_t(process.processId()), SIGKILL);
    process.waitForFinished(killBoundMilliseconds);
    note("player " + std::to_string(player + 1) + " killed", "ends at once",
         process.state() == QProcess::NotRunning ? "ended" : "still running");
}

std::optional<std::int64_t> RehearsalStage::savedSlide(int player) const {
    // Returns nullopt when the state file has not been written yet.
    const auto file = inPlayerCache(player, "Mac.playerstate");
    if (!file)
        return std::nullopt;
    std::ifstream stream(*file);
    const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    try {
        // The state counts the cue marks among the composition's items; an announcement only slides.
        const Json state = parseJsonText(text);
        // The saved number indexes items, slides and cue marks together. With items slide, cue,
        // slide, cue, slide and slideNumber 4, items 0 to 3 hold two slides, so the result is 2:
        // the third slide, counted from 0 as announcements count.
        const std::int64_t item = state.at("slideNumber").get<std::int64_t>();
        const Json& items = state.at("compstate").at("items");
        std::int64_t slide = 0;
        for (std::int64_t index = 0; index < item && index < std::int64_t(items.size()); ++index)
            slide += items[std::size_t(index)].contains("slide") ? 1 : 0;
        return slide;
    } catch (const std::exception&) {
        return std::nullopt; // not written yet, or in the middle of being replaced
    }
}

void RehearsalStage::restartPlayerOverItsOldProcess(int player) {
    const std::string name = "player" + std::to_string(player + 1);
    // A player saves the state it took up to a second later; stopped before that, it would come back
    // with the state before, which no controller pushes again. So it is stopped once it has saved.
    std::optional<std::int64_t> announced;
    // Waits until the player announces a slide and its saved state file holds that same slide.
    const bool saved = bool(programsReach([&] {
        keepWatching();
        const auto node = announcedNode(player);
        announced = node ? node->screens.at("Mac").slideNumber : std::nullopt;
        return announced && savedSlide(player) == announced;
    }));
    const auto slideText = [](std::optional<std::int64_t> slide) {
        return slide ? "slide " + std::to_string(*slide + 1) : std::string("none");
    };
    expect(saved, name + " saved the slide it announced", "saved",
           "announced " + slideText(announced) + ", saved " + slideText(savedSlide(player)));
    // The old process is moved out of its slot and stopped with SIGSTOP, not killed, so it keeps
    // holding its ports. The new player then starts in an empty slot while the old one still
    // exists.
    auto old = std::move(players_.at(std::size_t(player)));
    ::kill(pid_t(old->processId()), SIGSTOP);
    startPlayer(player);
    const auto log = work_ / (name + ".log");
    // Success is judged from the log alone: the new process reports that its UDP port cannot be
    // opened while the old one holds it. Both notes record what happened without failing the test.
    const bool awaits = bool(programsReach([&] {
        keepWatching();
        std::ifstream stream(log);
        const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        return text.find("(UDP) cannot be opened") != std::string::npos;
    }));
    note(name + " restarted over its old process", "waits for its ports",
         awaits ? "waits for its ports" : "no word");
    ::kill(pid_t(old->processId()), SIGKILL);
    old->waitForFinished(killBoundMilliseconds);
    note(name + "'s old process killed", "ends at once",
         old->state() == QProcess::NotRunning ? "ended" : "still running");
}

void RehearsalStage::stopPlayers() {
    // All running players get SIGTERM first and are then awaited one by one, so they shut down
    // together rather than in turn.
    std::vector<std::size_t> running;
    for (std::size_t player = 0; player < players_.size(); ++player)
        if (players_[player] && players_[player]->state() != QProcess::NotRunning) {
            players_[player]->terminate();
            running.push_back(player);
        }
    for (std::size_t player : running) {
        const auto ended = programEndedCleanly(*players_[player]);
        expect(bool(ended), "player " + std::to_string(player + 1) + " terminated", "ends with status 0",
               ended ? std::string() : ended.message());
        // A player still running after its wait is killed, so TearDown does not meet it.
        if (players_[player]->state() != QProcess::NotRunning)
            players_[player]->kill();
    }
}

void RehearsalStage::startController(const QStringList& arguments) {
    // The welcome window is turned off ahead of the caller's arguments, and the controller is
    // given the widget probe path.
    startProgram(controller_, controllerHost, QStringLiteral(SCENE_TANDREL),
                 QStringList{QStringLiteral("-ShowWelcomeAtLaunch"), QStringLiteral("NO")} + arguments,
                 "controller", controllerDisplay_->name(), controllerWidgets_->path());
    note("controller started", "running",
         controller_.state() == QProcess::Running ? "running" : "not running");
}

bool RehearsalStage::stopController(int signal) {
    // A signal of 0 sends nothing and only waits for the controller to end, for example after the
    // operator quit it.
    if (signal != 0)
        ::kill(pid_t(controller_.processId()), signal);
    const auto ended = programEndedCleanly(controller_);
    // sigabbrev_np names the signal without its "SIG" prefix, so SIGTERM is reported as
    // "controller sent TERM".
    return expect(bool(ended),
                  signal != 0 ? "controller sent " + std::string(::sigabbrev_np(signal)) : "quit",
                  "the controller ends with status 0", ended ? std::string() : ended.message());
}

QStringList RehearsalStage::stagingFolders() const {
    QStringList found;
    // Walks the whole controller cache and collects every folder whose name starts with "Media-".
    QDirIterator walk(QString::fromStdString((work_ / "controller-home" / "cache").string()),
                      QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (walk.hasNext())
        if (walk.next(), walk.fileName().startsWith(QStringLiteral("Media-")))
            found << walk.filePath();
    return found;
}

std::vector<int> RehearsalStage::processesLeft() const {
    // Gathers the processes still found in every host of the virtual network.
    std::vector<int> left;
    for (int host = 0; host < network_->hosts(); ++host)
        for (int process : network_->processesIn(host))
            left.push_back(process);
    return left;
}

bool RehearsalStage::addPlayersToGroup(const QString& window, int groupRow, const std::vector<int>& players) {
    // A player counts as added once its announcement carries a seqrealm above 0; a missing one
    // counts as 0.
    const auto tookState = [&](int player) {
        const auto node = announcedNode(player);
        return node && node->screens.at("Mac").seqrealm.value_or(0) > 0;
    };
    const auto allTookState = [&] {
        keepWatching();
        return std::all_of(players.begin(), players.end(), tookState);
    };
    // The picker lists the players found so far: one not yet found is added in another round.
    // The rounds' waits are short, as a round too many finds nothing to choose and is cancelled.
    for (int round = 0; round < 6; ++round) {
        // Each round opens the group's context menu in the player list and chooses Add Player…; a
        // failure to reach it ends the whole attempt with false.
        selectGroup(window, groupRow);
        if (!expect(controllerWidgets_->clickRow(playerList, groupRow, "3") &&
                        controllerWidgets_->clickMenuItem(QStringLiteral("Add Player…")),
                    "the group's context menu", "Add Player…"))
            return false;
        QString picker;
        if (!controllerWindowShown(QStringLiteral("Add Player"), picker))
            continue;
        // Every player listed in the picker is selected and confirmed.
        pressKeys(picker, QStringLiteral("ctrl+a"), controllerDisplay());
        pressKeys(picker, QStringLiteral("Return"), controllerDisplay());
        // Without a player to choose the sheet stays open.
        if (!eventually([&] { return visibleWindow("Add Player", controllerDisplay()).isEmpty(); },
                        std::chrono::seconds(2)))
            pressKeys(picker, QStringLiteral("Escape"), controllerDisplay());
        // Earlier announcements are dropped so only answers after this round can pass.
        for (int player : players)
            announced_.erase(guid(player));
        if (eventually(allTookState, std::chrono::seconds(4)))
            break;
    }
    // After the rounds, one long wait that goes on while the programs work, for players whose
    // state arrives late.
    programsReach(allTookState);
    std::string added;
    // Lists the players, each marked "(not)" if it has not taken the state, for example "1, 2
    // (not)".
    for (int player : players)
        added +=
            (added.empty() ? "" : ", ") + std::to_string(player + 1) + (tookState(player) ? "" : " (not)");
    const bool all = std::all_of(players.begin(), players.end(), tookState);
    return expect(all, "Add Player…: players " + added,
                  "group row " + std::to_string(groupRow + 1) + " plays");
}

// Records the selection in the timeline; on failure the widget call's message is what was seen.
bool RehearsalStage::selectRow(const QString& list, const QString& row, const std::string& what) {
    const auto selected = controllerWidgets_->selectRow(list, row);
    return expect(bool(selected), what + " clicked", "selected", selected ? "" : selected.message());
}

// The window is not used; the group's row number is passed as the row to select.
void RehearsalStage::selectGroup(const QString&, int groupRow) {
    selectRow(playerList, QString::number(groupRow), "group row " + std::to_string(groupRow + 1));
}

// Starts with group A selected, so the files land in its slide list. The files are Still, the clip
// and Glass, in that order.
bool RehearsalStage::dropSlides(const QString& window, const ShowPackage& show) {
    selectGroup(window, 0);
    QStringList files;
    for (const char* kind : {"Still", "clip", "Glass"})
        files << QString::fromStdString(media_[kind].string());
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), controllerDisplay());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The show as saved: group A's slides (their base layers' kind and media) and where the
    // overlay shows.
    std::vector<std::pair<LayerKind, std::string>> slides;
    std::size_t overlaid = 0;
    // Saves with ctrl+s and reopens a copy of the package. It then fills `slides` with each
    // slide's first base layer kind and media (blank and empty without one) and `overlaid` with
    // how many slides the first overlay, A's Key, is visible on. It also replaces `document_` with
    // the reopened document, which later renders use.
    const auto reread = [&] {
        saveShow(window, show.path);
        // A copy is read: opening the package itself would clear what a save of the controller's
        // under way leaves beside it.
        const auto copy = work_ / ("Read." + std::string(scenePackageExtension));
        std::filesystem::remove_all(copy);
        std::filesystem::copy(show.path.toStdString(), copy, std::filesystem::copy_options::recursive);
        auto document = SceneDocument::make();
        document->open(copy, std::make_shared<ScriptedFormatInteraction>());
        const auto composition = document->scene()->groups().front()->composition();
        const auto& visibleOn = composition->overlayLayers().begin()->second->state().visibleOn;
        slides.clear();
        overlaid = 0;
        for (const auto& slide : composition->slides()) {
            const auto& layers = slide->baseLayers();
            slides.emplace_back(layers.empty() ? LayerKind::blank : layers.begin()->second->kind(),
                                layers.empty() ? "" : layers.begin()->second->media().value_or(""));
            const auto& identifier = slide->identifier();
            // A slide counts only if the overlay's visibility map has it and it is set to true.
            overlaid += visibleOn && visibleOn->contains(identifier) && visibleOn->at(identifier);
        }
        if (document_)
            document_->close();
        document_ = std::move(document);
    };
    const std::vector<LayerKind> kinds{LayerKind::imageFile, LayerKind::videoFile, LayerKind::imageFile};
    const auto slideKinds = [&] {
        std::vector<LayerKind> found;
        for (const auto& slide : slides)
            found.push_back(slide.first);
        return found;
    };
    // The new group's own blank slide stays first, above the dropped ones.
    const auto droppedSlides = [&] {
        reread();
        return slideKinds() == std::vector<LayerKind>{LayerKind::blank, kinds[0], kinds[1], kinds[2]};
    };
    // Onto the empty area below the slide list's rows.
    const QRect list = controllerWidgets_->rect(slideList);
    // The drop goes to the list's centre column, one eighth of its height above its bottom edge.
    // It retries until the saved show holds the blank slide and then image, video, image.
    const auto dropped = dropFiles(files, QPoint(list.center().x(), list.bottom() - list.height() / 8),
                                   *controllerWidgets_, environment, droppedSlides, controllerDisplay());
    if (!expect(bool(dropped), "files dropped on group A's slide list", "a blank slide, then three",
                dropped ? "" : dropped.message()))
        return false;
    // The blank slide deleted; then each slide in turn, and the overlay (the first row of the layer
    // list's first section) shown on it with the space bar.
    const auto selectSlide = [&](int row) {
        return selectRow(slideList, QString::number(row), "slide " + std::to_string(row + 1));
    };
    // The blank slide is first in the list, so row 0 is deleted.
    selectSlide(0);
    pressKeys(window, QStringLiteral("Delete"), controllerDisplay());
    expect(bool(programsReach([&] { return controllerWidgets_->rowCount(slideList) == 3; })), "Delete",
           "3 slides");
    // The overlay's row is "0.0": section 0, row 0 of the layer list. The count checked rises by
    // one per slide: 1, then 2, then 3.
    for (int slide = 0; slide < 3; ++slide) {
        selectSlide(slide);
        selectRow(layerList, QStringLiteral("0.0"), "the overlay");
        pressKeys(window, QStringLiteral("space"), controllerDisplay());
        expect(bool(programsReach([&] {
                   reread();
                   return overlaid == std::size_t(slide) + 1;
               })),
               "space on the overlay", "shown on slide " + std::to_string(slide + 1));
    }
    reread();
    const bool ok = slideKinds() == kinds && overlaid == 3;
    // The controller's own media names replace those from buildShowPackage. Key's name is kept
    // because Key was never dropped.
    if (ok) {
        clipName_ = slides[1].second;
        stillNames_ = {slides[0].second, slides[2].second, stillNames_.back()};
    }
    return expect(ok, "blank slide deleted, the overlay's box on each slide", "3 slides under the overlay",
                  std::to_string(slides.size()) + " slides, " + std::to_string(overlaid) +
                      " under the overlay");
}

bool RehearsalStage::markCues(const QString& window, ShowPackage& show) {
    // The toolbar's Add menu, with a slide list row selected (slide `slide`, counting from 0, below
    // `marksAbove` cue marks); `items` chosen in it one after the other; the list then has a row more.
    const auto add = [&](int slide, int marksAbove, const QStringList& items) {
        const int rows = controllerWidgets_->rowCount(slideList);
        selectRow(slideList, QString::number(slide + marksAbove), "slide " + std::to_string(slide + 1));
        bool chosen = bool(controllerWidgets_->clickWidget(QStringLiteral("documentToolbar/add")));
        for (const QString& item : items)
            chosen = chosen && controllerWidgets_->clickMenuItem(item);
        expect(chosen && programsReach([&] { return controllerWidgets_->rowCount(slideList) == rows + 1; }),
               "Add ▸ " + items.join(QStringLiteral(" ▸ ")).toStdString(), "a cue mark more");
    };
    // Each group's slides show in the slide list when the group is selected in the player list.
    selectGroup(window, 0);
    add(1, 0, {QStringLiteral("Add Cue")});
    add(2, 1, {QStringLiteral("Add Cue")});
    selectGroup(window, 1);
    add(1, 0, {QStringLiteral("Insert Cue"), QStringLiteral("Cue 1")});
    add(2, 1, {QStringLiteral("Insert Cue"), QStringLiteral("Cue 2")});

    // Each composition: a slide, the first cue, a slide, the second cue, the rest slides.
    std::vector<std::vector<std::string>> marks;
    const auto marked = [&] {
        std::vector<Json> compositions;
        // A composition is taken to be any object in the saved tree with both "items" and "slide";
        // the search goes through every object and array.
        std::function<void(const Json&)> find = [&](const Json& tree) {
            if (tree.is_object() && tree.contains("items") && tree.contains("slide"))
                compositions.push_back(tree);
            if (tree.is_object() || tree.is_array())
                for (const auto& child : tree)
                    find(child);
        };
        find(saveShow(window, show.path));
        marks.clear();
        for (const auto& composition : compositions) {
            marks.emplace_back();
            const auto& items = composition["items"];
            for (std::size_t item = 0; item < items.size(); ++item)
                if (items[item].contains("cue"))
                    marks.back().push_back(std::to_string(item) + ":" +
                                           items[item]["cue"].get<std::string>());
        }
        // Requires exactly two compositions with the same two marks, at items 1 and 3.
        return marks.size() == 2 && marks[0].size() == 2 && marks[0] == marks[1] &&
               marks[0][0].starts_with("1:") && marks[0][1].starts_with("3:");
    };
    const bool ok = marked();
    if (ok) {
        // substr(2) drops the two-character "1:" or "3:" prefix, leaving the cue identifier.
        show.rollCue = marks[0][0].substr(2);
        show.glassCue = marks[0][1].substr(2);
    }
    std::string seen;
    for (const auto& group : marks)
        for (const auto& mark : group)
            seen += mark + " ";
    return expect(ok, "Add Cue, Insert Cue", "groups A and B: cues above slides 2 and 3", ok ? "" : seen);
}

void RehearsalStage::pressCueKey(const QString& window, const QString& digit) {
    // The window takes the digits wherever the operator left the focus in its lists (the player list
    // has it when the document opens); a click elsewhere could land in an inspector field instead.
    pressKeys(window, digit, controllerDisplay());
}

Json RehearsalStage::saveShow(const QString& window, const QString& package) {
    // The save is detected by the Scene.plist modification time changing; the tree is returned
    // even when it did not change.
    const auto written = [&] { return QFileInfo(package + QStringLiteral("/Scene.plist")).lastModified(); };
    const QDateTime before = written();
    pressKeys(window, QStringLiteral("ctrl+s"), controllerDisplay());
    const bool saved = bool(programsReach([&] { return written() != before; }));
    expect(saved, "ctrl+s", "the document written", saved ? "written" : "not written");
    return sceneTree(package);
}

bool RehearsalStage::expectSameDocument(const QString& package, const Json& built) {
    // Both trees are compared with their playback places removed.
    const Json saved = withoutPlaybackPlaces(sceneTree(package));
    const bool same = saved == withoutPlaybackPlaces(built);
    if (!same) {
        // On a difference both trees are written as JSON indented by one space, for comparison by
        // hand.
        std::ofstream(work_ / "document-built.json") << withoutPlaybackPlaces(built).dump(1);
        std::ofstream(work_ / "document-saved.json") << saved.dump(1);
    }
    return expect(same, "document on disk", "the show as built",
                  same ? "the same" : "differs: see document-built.json and document-saved.json");
}

// --- What the players announce ---

void RehearsalStage::keepWatching() {
    // At most one round of scans every 20 ms: well within what a player answers one source.
    const auto now = std::chrono::steady_clock::now();
    // A scan goes to the host of every player slot, including players not running.
    if (now - lastScan_ >= std::chrono::milliseconds(20)) {
        lastScan_ = now;
        for (std::size_t player = 0; player < players_.size(); ++player)
            watcher_->send("scan", toTree(GScanInfo{}),
                           Recipient(network_->address(playerHost(int(player))), playerPort));
    }
    // Only announcements that carry a "Mac" screen are kept, each replacing the node's earlier
    // one, with the time it was heard.
    for (const auto& message : watcher_->drain())
        if (const auto* ann = std::get_if<GTandrelMessage::Ann>(&message.payload))
            if (ann->node.screens.contains("Mac")) {
                announced_[ann->node.guid] = ann->node;
                heard_[ann->node.guid] = now;
            }
}

std::string RehearsalStage::describe(int player) const {
    // The age is whole seconds since the last announcement heard, rounded down.
    auto found = announced_.find(guid(player));
    if (found == announced_.end())
        return "nothing announced";
    // A player that stopped answering scans shows an old announcement: its age tells them apart.
    const auto age =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - heard_.at(guid(player)));
    const GScreenInfo& screen = found->second.screens.at("Mac");
    return screenText(screen) + ", stamp " + (screen.seqclock ? std::to_string(*screen.seqclock) : "none") +
           " (heard " + std::to_string(int(age.count())) + " s ago)";
}

// `waitOn` chooses whether the controller's progress is reported even when the player already
// announces a slide.
bool RehearsalStage::eventuallyAnnounced(int player, const ScreenCondition& condition, WaitOn waitOn) {
    // Only answers to scans from now on count.
    announced_.erase(guid(player));
    // A player starting cold on a loaded machine may take long: until it announces, the wait goes on
    // while it works; then while what it announces changes, so a cue that never came fails soon. A
    // player loading its media works without a change in what it announces: meanwhile its work
    // counts too. A player no controller has linked yet waits idle for the controller to find it:
    // meanwhile the wait goes on while the controller works.
    const auto index = std::size_t(player);
    const auto programWork = [&] {
        return index < players_.size() && players_[index] ? processCpuTime(players_[index]->processId())
                                                          : std::string("not started");
    };
    // The first function is the condition, checked after each round of scans. The second describes
    // what is seen and how far the programs got, for the failure message and the progress the wait
    // follows.
    const ::testing::AssertionResult met = eventuallyWhileProgressing(
        [&] {
            keepWatching();
            auto found = announced_.find(guid(player));
            return found != announced_.end() && condition(found->second.screens.at("Mac"));
        },
        [&] {
            auto found = announced_.find(guid(player));
            if (found == announced_.end())
                return "nothing announced, program " + programWork();
            const GScreenInfo& screen = found->second.screens.at("Mac");
            std::string seen = "announced " + describe(player);
            if (screen.isLoading.value_or(false))
                seen += "; program " + programWork();
            if ((!screen.slideNumber.has_value() || waitOn == WaitOn::playerAndController) &&
                controllerWidgets_)
                seen += "; controller " + controllerWidgets_->progress();
            return seen;
        });
    // A failure's message is kept for expect, which shows it when the caller passes no seen text.
    lastFailure_ = met ? std::string() : "player " + std::to_string(player + 1) + ": " + met.message();
    return met;
}

::testing::AssertionResult RehearsalStage::controllerWindowShown(const QString& title, QString& window) {
    // Looks only for a window with this title owned by the controller's process on the
    // controller's display.
    return windowShown(title, controllerDisplay(), controller_.processId(), window);
}

::testing::AssertionResult RehearsalStage::programsReach(const std::function<bool()>& condition) {
    // The progress reported is the controller's progress and each started player's CPU time; slots
    // without a process are left out.
    return eventuallyWhileProgressing(condition, [&] {
        std::string seen = "controller " + controllerWidgets_->progress();
        for (std::size_t player = 0; player < players_.size(); ++player)
            if (players_[player])
                seen += "; player " + std::to_string(player + 1) + " " +
                        processCpuTime(players_[player]->processId());
        return seen;
    });
}

std::optional<GNodeInfo> RehearsalStage::announcedNode(int player) const {
    // A copy of the last announcement kept for the player, or nullopt when none has been heard
    // since it was last erased.
    auto found = announced_.find(guid(player));
    return found == announced_.end() ? std::nullopt : std::optional(found->second);
}

void RehearsalStage::expectEveryPlayer(const ScreenCondition& condition, const std::string& event,
                                       const std::string& expected, WaitOn waitOn) {
    // Every slot is waited on in turn, including slots without a process. A later player's wait
    // starts only after the earlier ones ended.
    for (int player = 0; player < int(players_.size()); ++player) {
        const bool met = eventuallyAnnounced(player, condition, waitOn);
        const std::string who = "player " + std::to_string(player + 1) + " ";
        expect(met, event, who + expected, who + describe(player));
    }
}

// Sent to the controller's media server with a Prefer: wait=10 header, asking the server to wait
// up to 10 s before answering.
std::optional<RawHTTPResponse> RehearsalStage::performCueRemotely(const std::string& cue) {
    // The wait asked for ends well before the client stops reading, so that an answer always comes
    // from a controller that took the cue, and the cue is never sent twice.
    return rawHTTPRequest(mediaServerPort, "POST", "/api/cue/" + cue, "Prefer: wait=10\r\n", {},
                          network().address(controllerHost));
}

bool RehearsalStage::cueTaken(const std::optional<RawHTTPResponse>& answer) {
    // 200 or 202 counts as taken; no answer or any other status does not.
    return answer && (answer->status == 200 || answer->status == 202);
}

bool RehearsalStage::performCueRemotely(const std::string& cue, const std::string& event) {
    // The answer's status and how long it took go into the seen column; a 202 gets its own remark.
    const auto sent = std::chrono::steady_clock::now();
    const auto answer = performCueRemotely(cue);
    std::ostringstream seen;
    seen << (answer ? std::to_string(answer->status) : std::string("no answer")) << " after " << std::fixed
         << std::setprecision(1)
         << std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count() << " s";
    if (answer && answer->status == 202)
        seen << " (the controller's main thread held past the page's wait)";
    return expect(cueTaken(answer), event, "200 or 202", seen.str());
}

std::optional<std::filesystem::path> RehearsalStage::inPlayerCache(int player,
                                                                   const std::string& name) const {
    // An error_code keeps a missing cache folder from throwing; the walk then ends and nothing is
    // found.
    std::error_code error;
    // The first regular file with that exact name anywhere under the player's cache is returned.
    const auto cache = work_ / ("player" + std::to_string(player + 1) + "-home") / "cache";
    for (auto entry = std::filesystem::recursive_directory_iterator(cache, error);
         !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error))
        if (entry->is_regular_file() && entry->path().filename() == name)
            return entry->path();
    return std::nullopt;
}

std::optional<std::pair<std::filesystem::path, std::uint64_t>> RehearsalStage::cachedClip(int player) const {
    // Returns the cached clip with its inode number, so a caller can tell a file replaced in the
    // cache from the same file kept.
    struct stat status {};
    if (const auto file = inPlayerCache(player, clipName_); file && ::stat(file->c_str(), &status) == 0)
        return std::pair{*file, std::uint64_t(status.st_ino)};
    return std::nullopt;
}

// --- Pictures ---

void RehearsalStage::expectPictureMatches(std::int64_t slide, const std::string& what) {
    // The renderer is made on first use; without an EGL device the picture is noted as not
    // compared and the test does not fail.
    if (!rendering_) {
        std::string reason;
        rendering_ = PlayerRendering::make(main_, &reason);
        if (!rendering_) {
            note("picture: " + what, "the engine's render", "not compared: no EGL device (" + reason + ")");
            return;
        }
    }
    // The stills decoded before the render, as a player's first refreshes would show them.
    auto& images = document_->mediaContainer()->extension<ImageMediaCache>();
    for (const auto& name : stillNames_)
        images.imageMedia(MediaName{name});
    eventually(main_.queue, [&] {
        return std::none_of(stillNames_.begin(), stillNames_.end(), [&](const std::string& name) {
            return images.requests().isInProgress(MediaName{name});
        });
    });
    // A player of the first group, on the slide.
    auto manager = PlaybackManager::make(document_->scene()->groups().front()->composition(), 0);
    manager->setSceneRect({0, 0, double(shownWidth), double(shownHeight)});
    manager->goToSlide(slide + 1, std::nullopt); // counted from 1
    rendering_->show(manager);
    const RenderedPicture reference = rendering_->renderAt(0.5);

    std::string differences;
    QImage shown;
    // The player's display is read back until it matches. The grid is 16 columns by 9 rows of cell
    // centres: column c and row r sample at ((2c+1)·640/32, (2r+1)·360/18), so the first point is
    // (20, 20) and the last (620, 340).
    const bool same = bool(programsReach([&] {
        shown = displayPicture(playerDisplay_->name());
        if (shown.isNull())
            return false;
        differences.clear();
        for (int row = 0; row < 9; ++row)
            for (int column = 0; column < 16; ++column) {
                const int x = (2 * column + 1) * shownWidth / 32, y = (2 * row + 1) * shownHeight / 18;
                const auto expected = reference.at(x, y);
                const QColor seen = shown.pixelColor(x, y);
                const double channels[3] = {seen.redF(), seen.greenF(), seen.blueF()};
                // A point differs when any colour channel is more than the tolerance away from the
                // render; it is listed once, at its first such channel.
                for (int channel = 0; channel < 3; ++channel)
                    if (std::abs(channels[channel] - expected[std::size_t(channel)]) > pictureTolerance) {
                        differences += "(" + std::to_string(x) + ", " + std::to_string(y) + ") ";
                        break;
                    }
            }
        return differences.empty();
    }));
    // Both the display seen and the render are saved under a numbered name, whatever the result,
    // for comparison by hand.
    const auto name = work_ / ("picture-" + std::to_string(++pictures_));
    shown.save(QString::fromStdString(name.string() + "-shown.png"));
    QImage expected(reference.width, reference.height, QImage::Format_RGB32);
    for (int y = 0; y < reference.height; ++y)
        for (int x = 0; x < reference.width; ++x) {
            const auto value = reference.at(x, y);
            // The render's channel values are clamped to 0 to 1 for the picture file.
            expected.setPixelColor(x, y,
                                   QColor::fromRgbF(float(std::clamp(value[0], 0.0, 1.0)),
                                                    float(std::clamp(value[1], 0.0, 1.0)),
                                                    float(std::clamp(value[2], 0.0, 1.0))));
        }
    expected.save(QString::fromStdString(name.string() + "-rendered.png"));
    expect(same, "picture: " + what, "the engine's render within " + std::to_string(pictureTolerance),
           same ? "the same" : "differs at " + differences);
}

// --- Timeline ---

void RehearsalStage::note(const std::string& event, const std::string& expected, const std::string& seen) {
    // Times count from `started_`, and a step is recorded as passed; expect then sets the real
    // result.
    timeline_.push_back({std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count(),
                         event, expected, seen, true});
}

bool RehearsalStage::expect(bool ok, const std::string& event, const std::string& expected,
                            std::string seen) {
    // With no seen text, a pass shows the expected text and a failure shows the last failure
    // message from eventuallyAnnounced.
    if (seen.empty())
        seen = ok ? expected : lastFailure_;
    note(event, expected, seen);
    timeline_.back().ok = ok;
    // The check goes into the timeline and is reported to gtest as a non-fatal failure.
    EXPECT_TRUE(ok) << event << ": expected " << expected << ", seen " << seen;
    return ok;
}

} // namespace tandrel::test
