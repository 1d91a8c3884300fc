#pragma once
// The controller program with a real headless player linked to it, each on loopback ports of its
// own (the controller's gateway and media server share theirs, as on the well-known one), and what
// the player announces of the slide it plays.
#include "AnnouncedScreen.h"
#include "gateway/wire/PayloadCoding.h"
#include "model/Item.h"
#include "support/ControllerProgram.h"
#include "support/HeadlessPlayerProcess.h"

namespace tandrel::test {

// A row of a show's list: a slide, or the mark of a cue whose identifier and name are both `name`.
struct ShowRow {
    static ShowRow slide(std::string name) { return {false, std::move(name)}; }
    static ShowRow cue(std::string name) { return {true, std::move(name)}; }
    bool isCue = false;
    std::string name;
};

// One group, its screen on node `guid`, over `rows` in their order (the first a slide), saved as `name`;
// into `stateBytes`, where given, what the group's composition encodes to as a push to the screen
// carries it (the least a controller sends it).
inline QString makeLinkedShow(const QString& folder, const char* guid, const std::vector<ShowRow>& rows,
                              const QString& name, std::size_t* stateBytes = nullptr) {
    tandrel::FakeMainThread mainThread;
    tandrel::setStagingArea((folder + QStringLiteral("/staging")).toStdString());
    auto document = tandrel::SceneDocument::make();
    auto& scene = *document->scene();
    scene.insertPlayer(linkedScreen(guid), scene.groups().front(), false, nullptr);
    auto composition = scene.groups().front()->composition();
    composition->items().begin()->second->setName(rows.front().name);
    for (auto row = rows.begin() + 1; row != rows.end(); ++row) {
        const std::size_t end = composition->items().size();
        if (row->isCue) {
            scene.insertCue(row->name, row->name, scene.cues().size(), true, nullptr);
            composition->insertCueMark(row->name, tandrel::CueMarkState{.name = row->name}, end, nullptr);
        } else {
            composition->insertSlide(row->name, tandrel::SlideState{.name = row->name}, end, nullptr);
        }
    }
    if (stateBytes) {
        tandrel::GScreenState state;
        state.compstate = composition->state();
        *stateBytes = tandrel::encodePayloadTree(toTree(tandrel::ScreenStates{{"Mac", state}}),
                                                 tandrel::GTandrelCoder::json)
                          .bytes.size();
    }
    return savePackage(*document, folder, name);
}

// The slides S1 to S4 saved as "Show": the cue "Go" (the key 1) before S2, or, given `cues`, the cue
// named by each before S2, S3 and so on (the keys 1, 2...).
inline QString makeCueMarkedShow(const QString& folder, const char* guid,
                                 const std::vector<std::string>& cues = {"Go"}) {
    std::vector<ShowRow> rows{ShowRow::slide("S1")};
    for (int slide = 2; slide <= 4; ++slide) {
        if (std::size_t(slide - 2) < cues.size())
            rows.push_back(ShowRow::cue(cues[std::size_t(slide - 2)]));
        rows.push_back(ShowRow::slide("S" + std::to_string(slide)));
    }
    return makeLinkedShow(folder, guid, rows, QStringLiteral("Show"));
}

// The slide the package's group is on (from 0, -1 for none); its record counts from 1. Only reads.
inline int slideOnDisk(const QString& package) {
    std::vector<tandrel::Json> groups;
    objectsWithKey(sceneTree(package), "group", groups);
    if (groups.empty() || !groups.front()["group"].contains("slideNumber"))
        return -1;
    return groups.front()["group"]["slideNumber"].get<int>() - 1;
}

class LinkedPlayerProgramTest : public ControllerProgramTest {
protected:
    void TearDown() override {
        ControllerProgramTest::TearDown();
        player.stop();
    }

    // Starts the player as node `guid`, then the controller on `package`.
    void startLinked(const QString& package, const char* guid) {
        ASSERT_NE(controllerPort, 0);
        ASSERT_NE(playerPort, 0);
        ASSERT_TRUE(player.start(QStringLiteral(TANDREL_PLAYER), folder.path() + QStringLiteral("/player"),
                                 QString::fromLatin1(guid), playerPort, controllerPort));
        watchedPlayers.push_back(&player.process);
        startController(package);
    }

    // Starts the controller on `package`, speaking to the player on the test's ports.
    void startController(const QString& package) {
        start(first, {package, QStringLiteral("-ControllerGatewayPort"), QString::number(controllerPort),
                      QStringLiteral("-MediaServerPort"), QString::number(controllerPort),
                      QStringLiteral("-PlayerPort"), QString::number(playerPort)});
    }

    // Waits for the player to announce `slide` (from 0).
    ::testing::AssertionResult playerOn(int slide) {
        int last = -1;
        auto reached = programsReach([&] { return announcesSlide(observer, playerPort, slide, last); });
        return reached
                   ? reached
                   : ::testing::AssertionFailure() << "the player stays on " << last << ", not on " << slide;
    }

    HeadlessPlayerProcess player;
    tandrel::testing::PeerSocket observer;
    std::uint16_t controllerPort = tandrel::freeProgramPort();
    std::uint16_t playerPort = tandrel::freeProgramPort();
};

} // namespace tandrel::test
