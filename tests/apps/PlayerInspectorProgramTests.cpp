// The player inspector and the network player picker as an operator meets them: `scene-tandrel` on
// a virtual X display and two real headless `tandrel-player`s, each program on a host of its own of
// a virtual venue network (so all take their well-known ports and find each other by broadcast),
// the controller driven with xdotool. The group's two screens are attached to the two players
// through the inspector's picker, the group's top margin and saturation are typed in the
// inspector, and both players receive the new values in their next states (read from the states
// they keep) while the saved scene holds them. Screenshots of the pane and the picker are kept
// beside the test's output.
#include "model/records/GScreenState.h"
#include "support/ControllerProgram.h"
#include "support/Eventually.h"
#include "support/HeadlessPlayerProcess.h"
#include "support/NamespaceProcess.h"
#include "support/TestOutput.h"

#include <array>
#include <cmath>
#include <memory>
#include <set>

namespace tandrel::test {
namespace {

// A headless player with a home of its own on a host of the network, keeping the states it
// receives.
struct HeadlessPlayer {
    QTemporaryDir home;
    QProcess process;

    void start(const VirtualNetwork& network, int host) {
        process.setProcessEnvironment(playerEnvironment(home.path()));
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        startOnHost(process, network, host, QStringLiteral(TANDREL_PLAYER),
                    PlayerCommandLine{.broadcastAddress = QString::fromStdString(network.broadcastAddress())}
                        .arguments());
    }
    ~HeadlessPlayer() { endProgram(process); }
    // The last state its screen received, as it keeps it; null before the first.
    Json lastState() const { return receivedPlayerState(home.path()); }
};

// Whether the player's last received state shows the top margin and the saturation.
bool received(const HeadlessPlayer& player, double top, double saturation) {
    try {
        const auto state = fromTree<GScreenState>(player.lastState());
        return state.margins && std::abs(state.margins->top - top) < 1e-6 && state.saturation &&
               std::abs(*state.saturation - saturation) < 1e-6;
    } catch (const std::exception&) {
        return false;
    }
}

void keepScreenshot(const QString& name) {
    screenshot().save(testOutputPath(name));
}

// A show of one group whose screens show the group's margin box.
QString makeMarginShow(const QString& folder) {
    FakeMainThread mainThread;
    setStagingArea((folder + QStringLiteral("/staging")).toStdString());
    auto document = SceneDocument::make();
    auto& scene = *document->scene();
    auto record = PlayerGroup::makeRecord("Stage");
    record.layout = CanvasLayout::marginBox;
    scene.insertGroup(record, 0, true, nullptr);
    for (const char* name : {"Left", "Right"}) {
        PlayerData screen;
        screen.name = name;
        scene.insertPlayer(screen, scene.groups().back(), false, nullptr);
    }
    scene.removeGroup(0, nullptr);
    return savePackage(*document, folder, QStringLiteral("Show"));
}

class PlayerInspectorProgram : public ControllerProgramTest {
protected:
    // Replaces the text of the field at `path` with `text` and confirms it.
    ::testing::AssertionResult typeInto(const QString& window, const QString& path, const QString& text) {
        if (auto clicked = widgets().clickWidget(path); !clicked)
            return clicked;
        pressKeys(window, QStringLiteral("ctrl+a"));
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
        pressKeys(window, QStringLiteral("Return"));
        return ::testing::AssertionSuccess();
    }

    void SetUp() override {
        std::string reason;
        network = VirtualNetwork::make(3, &reason);
        if (!network)
            GTEST_SKIP() << reason;
        ControllerProgramTest::SetUp();
    }

    // On the network's first host.
    void startController(const QString& package) {
        first.setProcessEnvironment(programEnvironment(first));
        first.setProcessChannelMode(QProcess::ForwardedChannels);
        startOnHost(first, *network, 0, QStringLiteral(SCENE_TANDREL),
                    {QStringLiteral("-GatewayBroadcastAddress"),
                     QString::fromStdString(network->broadcastAddress()),
                     QStringLiteral("-ShowWelcomeAtLaunch"), QStringLiteral("NO"), package});
        ASSERT_TRUE(programStarted(first));
    }

    std::unique_ptr<VirtualNetwork> network;
};

TEST_F(PlayerInspectorProgram, AttachesTwoPlayersAndTheirSettingsReachThem) {
    const QString package = makeMarginShow(folder.path());
    std::array<std::unique_ptr<HeadlessPlayer>, 2> players{std::make_unique<HeadlessPlayer>(),
                                                           std::make_unique<HeadlessPlayer>()};
    for (int host = 1; host <= 2; ++host) {
        players[std::size_t(host - 1)]->start(*network, host);
        ASSERT_TRUE(programStarted(players[std::size_t(host - 1)]->process));
        watchedPlayers.push_back(&players[std::size_t(host - 1)]->process);
    }
    // The margins and colour sections open, as an operator left them.
    QDir(folder.path()).mkpath(QStringLiteral("config/Tandrel"));
    QFile settings(folder.path() + QStringLiteral("/config/Tandrel/scene-tandrel.json"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(R"({"Sec#104.3": true, "Sec#104.8": true})");
    settings.close();
    startController(package);
    QString window;
    ASSERT_TRUE(windowShown(QStringLiteral("Show"), window));
    // The inspector column is as wide as its rows need: the controls used below show whole, with no
    // widening by the operator.
    for (const char* control : {"playerInspector/actionButton", "playerInspector/marginStepper",
                                "playerInspector/saturationEditorField"})
        EXPECT_TRUE(programsReach([&] { return widgets().shownWhole(QLatin1String(control)); }))
            << control << " is cut off: " << widgets().rect(QLatin1String(control)).width() << " shown of "
            << widgets().ask(QStringLiteral("size ") + QLatin1String(control)).toStdString();
    keepScreenshot(QStringLiteral("player-inspector-start.png"));

    // The group is selected: its action button offers "Attach Player…", which lists both players.
    ASSERT_TRUE(widgets().clickWidget(QStringLiteral("playerInspector/actionButton")));
    ASSERT_TRUE(widgets().clickMenuItem(QStringLiteral("Attach Player…")));
    QString picker;
    ASSERT_TRUE(windowShown(QStringLiteral("Attach Player"), picker));
    const QString table = QStringLiteral("networkPlayerPicker/tableView");
    ASSERT_TRUE(programsReach([&] { return widgets().rowCount(table) == 2; }))
        << "the picker lists both players";
    pressKeys(picker, QStringLiteral("ctrl+a"));
    ASSERT_TRUE(programsReach([&] { return widgets().selectedRows(table) == QLatin1String("0 1"); }))
        << "both players are selected: " << widgets().selectedRows(table).toStdString();
    keepScreenshot(QStringLiteral("network-player-picker.png"));
    pressKeys(picker, QStringLiteral("Return"));
    ASSERT_TRUE(programsReach([&] { return visibleWindow(QStringLiteral("Attach Player")).isEmpty(); }));

    ASSERT_TRUE(typeInto(window, QStringLiteral("playerInspector/marginStepper"), QStringLiteral("0.1")));
    ASSERT_TRUE(
        typeInto(window, QStringLiteral("playerInspector/saturationEditorField"), QStringLiteral("1.2")));
    for (const auto& player : players)
        EXPECT_TRUE(programsReach([&] { return received(*player, 0.1, 1.2); })) << player->lastState().dump();
    keepScreenshot(QStringLiteral("player-inspector.png"));

    pressKeys(window, QStringLiteral("ctrl+s"));
    Json group;
    ASSERT_TRUE(programsReach([&] {
        const auto tree = sceneTree(package);
        group = tree.is_object() && tree.contains("groups") ? tree["groups"][0] : Json();
        return group.is_object() && group["group"].contains("saturation");
    })) << sceneTree(package).dump();
    const auto record = fromTree<PlayerData>(group["group"]);
    EXPECT_EQ(record.saturation, 1.2);
    ASSERT_TRUE(record.margins);
    EXPECT_DOUBLE_EQ(record.margins->top, 0.1);
    std::set<std::string> linked;
    for (const auto& screen : group["screens"])
        linked.insert(screen.value("networkIdentifier", std::string()));
    EXPECT_EQ(linked.size(), 2u) << group["screens"].dump();
    EXPECT_FALSE(linked.contains(std::string())) << "both screens are linked";
    EXPECT_TRUE(quitController(first, window));
}

} // namespace
} // namespace tandrel::test
