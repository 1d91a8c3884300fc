// Media addresses on a controller's host with two networks, as its players meet them: the real
// `scene-tandrel` on a host of two virtual venue networks and a real headless `tandrel-player` on
// each, one show of two stills on both screens. Seeded: which network carries the controller's
// default route, and whether its second network comes up before it starts or while it runs. What
// crosses each player's link is read off the wire: every address the controller sends a player
// names the controller by its address on that player's network, no player looks up a name, and
// each player asks for each file once, at that address.
#include "GatewayEndpointFixture.h"
#include "gateway/wire/Datagram.h"
#include "media/MediaContainer.h"
#include "model/Slide.h"
#include "model/foundation/coding/Coding.h"
#include "model/records/GNodeInfo.h"
#include "model/records/GScanInfo.h"
#include "model/records/GScreenState.h"
#include "model/records/LayerState.h"
#include "support/ControllerProgram.h"
#include "support/HeadlessPlayerProcess.h"
#include "support/LinkWatch.h"
#include "support/NamespaceProcess.h"
#include "support/Seeds.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <regex>

namespace tandrel::test {
namespace {

constexpr std::uint16_t wellKnownMediaPort = 48184;
constexpr std::uint16_t wellKnownPlayerPort = 44188;
const std::vector<std::string> stillNames{"Amber", "Teal"};

// A headless player with a home of its own on a host of a network, on the well-known ports, its
// announcements and scans aimed at the whole link.
struct NetworkPlayer {
    QTemporaryDir home;
    QProcess process;
    std::string guid;

    void start(const VirtualNetwork& network, int host) {
        process.setProcessEnvironment(playerEnvironment(home.path()));
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        startOnHost(process, network, host, QStringLiteral(TANDREL_PLAYER),
                    PlayerCommandLine{.broadcastAddress = QString(), .guid = QString::fromStdString(guid)}
                        .arguments());
    }
    ~NetworkPlayer() { endProgram(process); }
};

// A name server on a host's loopback, where its resolver asks (VirtualNetwork::setHostNames): any
// question it hears is a name looked up on that host.
class ListeningNameServer {
public:
    ListeningNameServer(const VirtualNetwork& network, int host)
        : socket_(network.socketIn(host, AF_INET, SOCK_DGRAM)) {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(53);
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (socket_ >= 0 && ::bind(socket_, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
            ::close(socket_);
            socket_ = -1;
        }
    }
    ~ListeningNameServer() {
        if (socket_ >= 0)
            ::close(socket_);
    }
    bool listening() const { return socket_ >= 0; }
    // The names asked for so far, as the questions spell them ("stage.local").
    std::vector<std::string> namesAsked() const {
        std::vector<std::string> names;
        std::uint8_t question[512];
        for (ssize_t got; (got = ::recv(socket_, question, sizeof question, MSG_DONTWAIT)) > 12;) {
            std::string name;
            for (ssize_t at = 12; at < got && question[at] != 0 && at + question[at] < got;
                 at += question[at] + 1)
                name += (name.empty() ? "" : ".") +
                        std::string(reinterpret_cast<const char*>(question + at + 1), question[at]);
            names.push_back(name);
        }
        return names;
    }

private:
    int socket_ = -1;
};

// The show: one group whose two screens are the players' "Mac", its slide two stills kept in the
// package.
QString makeTwoStillShow(const QString& folder, const std::vector<std::string>& guids) {
    FakeMainThread mainThread;
    setStagingArea((folder + QStringLiteral("/staging")).toStdString());
    auto document = SceneDocument::make();
    auto& scene = *document->scene();
    for (const auto& guid : guids) {
        auto screen = linkedScreen(guid);
        screen.name = "Screen " + guid;
        scene.insertPlayer(screen, scene.groups().front(), false, nullptr);
    }
    auto composition = scene.groups().front()->composition();
    auto slide = composition->insertSlide("S", SlideState{.name = "Stills"}, 0, nullptr);
    for (std::size_t index = 0; index < stillNames.size(); ++index) {
        const QString file = folder + QLatin1Char('/') + QString::fromStdString(stillNames[index]) + ".png";
        QImage still(64, 36, QImage::Format_RGB32);
        still.fill(index == 0 ? QColor(255, 191, 0) : QColor(0, 128, 128));
        if (!still.save(file))
            return {};
        const auto imported = document->mediaContainer()->importFile(file.toStdString());
        slide->insertBaseLayer(
            "L" + std::to_string(index),
            LayerState{.name = stillNames[index], .kind = LayerKind::imageFile, .media = imported.rawValue},
            int(index), nullptr);
    }
    return savePackage(*document, folder, QStringLiteral("Stills"));
}

// Every "scheme://host" a text names, by its host ("" for a URL that leaves its host to the receiver).
std::vector<std::string> hostsNamed(const std::string& text) {
    static const std::regex url(R"(([a-z][a-z0-9+.-]*)://([^/:"\\\s]*))", std::regex::icase);
    std::vector<std::string> hosts;
    for (auto match = std::sregex_iterator(text.begin(), text.end(), url); match != std::sregex_iterator();
         ++match)
        hosts.push_back((*match)[2]);
    return hosts;
}

class MediaAddressProgram : public ControllerProgramTest {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "virtual networks need root";
        ControllerProgramTest::SetUp();
    }
};

// A player on one of the networks, where its traffic is read, and the controller's address there.
struct Seat {
    VirtualNetwork* network = nullptr;
    int host = 0;
    std::string controllerAddress;
    NetworkPlayer player;
    std::unique_ptr<LinkWatch> watch;
    std::unique_ptr<ListeningNameServer> names;
};

// What is wrong with what crossed a seat's link: an address the controller sent that is not its
// address on the seat's network, a name looked up, a still not asked for once, a file asked for
// elsewhere.
std::string faultsOnLink(const Seat& seat) {
    std::vector<std::string> faults;
    std::map<std::string, int> asked;
    for (const auto& still : stillNames)
        asked["GET /media/" + still] = 0;
    for (const auto& packet : seat.watch->packets()) {
        if (!packet.tcp && (packet.toPort == 53 || packet.toPort == 5353) && !packet.towardHost)
            faults.push_back("a name looked up on the network (to " + packet.to + ")");
        if (packet.tcp && !packet.towardHost) {
            const std::string line = packet.payload.substr(0, packet.payload.find("\r\n"));
            if (packet.to != seat.controllerAddress)
                faults.push_back("asked " + packet.to + ": " + line);
            // The stills' names in the package carry a suffix after "~".
            ++asked[line.substr(0, line.find_first_of("~ ", line.find(' ') + 1))];
        }
        // What the venue's hosts send; the test's own address (where any program of the machine the
        // test runs on hears the bridges) is not the controller's.
        if (!packet.tcp && packet.towardHost && packet.toPort == wellKnownPlayerPort &&
            packet.from != seat.network->bridgeAddress()) {
            const auto message = parseDatagram(std::span(
                reinterpret_cast<const std::uint8_t*>(packet.payload.data()), packet.payload.size()));
            if (!message)
                continue;
            static const char* const kinds[] = {"ann", "scan", "state-update", "set-state", "sub"};
            std::string text;
            std::visit(
                [&](const auto& payload) {
                    if constexpr (requires { payload.states; })
                        text = toTree(payload.states).dump();
                    else if constexpr (requires { payload.node; })
                        text = toTree(payload.node).dump();
                    else if constexpr (requires { payload.info; })
                        text = payload.info ? toTree(*payload.info).dump() : std::string();
                },
                message->payload);
            for (const auto& host : hostsNamed(text))
                if (!host.empty() && host != seat.controllerAddress)
                    faults.push_back(std::string("sent ") + kinds[message->payload.index()] + " naming " +
                                     host + ": " + text.substr(0, 300));
        }
    }
    for (const auto& [line, times] : asked)
        if (times != 1)
            faults.push_back(line + " asked " + std::to_string(times) + " times");
    for (const auto& name : seat.names->namesAsked())
        faults.push_back("looked up " + name);
    std::string text;
    for (const auto& fault : faults)
        text += "\n  " + fault;
    return text;
}

TEST_F(MediaAddressProgram, EachPlayerFetchesEachFileOnceAtTheControllersAddressOnItsOwnNetwork) {
    // One world a run (about ten seconds); sweeps take the other orders.
    for (const std::uint32_t seed : testSeeds({3})) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const bool secondComesUpLate = seed % 2 == 1;
        const bool defaultRouteOnSecond = (seed / 2) % 2 == 1;
        constexpr int controllerHost = 0;
        std::string reason;
        auto own = VirtualNetwork::make(2, &reason);
        auto other = own ? VirtualNetwork::make(1, &reason) : nullptr;
        ASSERT_TRUE(other) << reason;
        ASSERT_TRUE(own->setHostNames({}));
        ASSERT_TRUE(other->setHostNames({}));
        Seat seats[2];
        seats[0].network = own.get();
        seats[0].host = 1;
        seats[0].controllerAddress = own->address(controllerHost);
        seats[1].network = other.get();
        seats[1].host = 0;
        seats[0].player.guid = "A" + std::to_string(seed);
        seats[1].player.guid = "B" + std::to_string(seed);
        const QString work = folder.path() + "/" + QString::number(seed);
        ASSERT_TRUE(QDir().mkpath(work));
        const QString package = makeTwoStillShow(work, {seats[0].player.guid, seats[1].player.guid});
        ASSERT_FALSE(package.isEmpty());
        auto joinOther = [&] {
            seats[1].controllerAddress = other->join(*own, controllerHost, defaultRouteOnSecond);
            return !seats[1].controllerAddress.empty();
        };
        if (!secondComesUpLate)
            ASSERT_TRUE(joinOther());
        for (auto& seat : seats) {
            seat.watch = std::make_unique<LinkWatch>(seat.network->linkName(seat.host));
            ASSERT_TRUE(seat.watch->watching()) << seat.watch->reason();
            seat.names = std::make_unique<ListeningNameServer>(*seat.network, seat.host);
            ASSERT_TRUE(seat.names->listening());
        }

        first.setProcessEnvironment(programEnvironment(first));
        first.setProcessChannelMode(QProcess::ForwardedChannels);
        startOnHost(first, *own, controllerHost, QStringLiteral(SCENE_TANDREL),
                    {QStringLiteral("-ShowWelcomeAtLaunch"), QStringLiteral("NO"), package});
        ASSERT_TRUE(programStarted(first));
        ASSERT_TRUE(windowShown(QStringLiteral("Stills")));
        if (secondComesUpLate)
            ASSERT_TRUE(joinOther());
        // The players start once the controller runs and their networks reach it: scans reach only the
        // network the controller's broadcasts go out to, and any other controller on a network (a
        // stray one of the machine the tests run on hears the bridges) may have subscribed a player
        // started before, which then no longer announces itself to the whole network.
        for (auto& seat : seats) {
            seat.player.start(*seat.network, seat.host);
            ASSERT_TRUE(programStarted(seat.player.process));
            watchedPlayers.push_back(&seat.player.process);
        }

        // Each shows both stills: it announces the slide, nothing loading and nothing failed.
        testing::PeerSocket observer("0.0.0.0");
        for (auto& seat : seats) {
            std::optional<GScreenInfo> shown;
            auto asked = std::chrono::steady_clock::time_point();
            EXPECT_TRUE(programsReach([&] {
                // Asked by scans, ten times a second: a scan is answered without subscribing, so
                // the player goes on announcing itself to find its controller.
                if (const auto now = std::chrono::steady_clock::now();
                    now - asked >= std::chrono::milliseconds(100)) {
                    asked = now;
                    observer.send("scan", toTree(GScanInfo{}),
                                  Recipient(seat.network->address(seat.host), wellKnownPlayerPort));
                }
                for (const auto& message : observer.drain())
                    if (const auto* ann = std::get_if<GTandrelMessage::Ann>(&message.payload);
                        ann && ann->node.guid == seat.player.guid && ann->node.screens.contains("Mac"))
                        shown = ann->node.screens.at("Mac");
                return shown && shown->slideNumber == 0 && shown->isLoading == false &&
                       shown->loadFailures.value_or(std::vector<std::string>()).empty() &&
                       receivedPlayerState(seat.player.home.path()).contains("compstate");
            })) << "player "
                << seat.player.guid << " announces "
                << (shown ? toTree(*shown).dump() : std::string("nothing"));
        }
        for (auto& seat : seats) {
            const Json state = receivedPlayerState(seat.player.home.path());
            EXPECT_EQ(state["compstate"].value("mediaBase", std::string()),
                      "http://" + seat.controllerAddress + ":" + std::to_string(wellKnownMediaPort) +
                          "/media/")
                << "player " << seat.player.guid;
            EXPECT_EQ(faultsOnLink(seat), "") << "player " << seat.player.guid;
        }
        endProgram(first);
        watchedPlayers.clear();
    }
}

} // namespace
} // namespace tandrel::test
