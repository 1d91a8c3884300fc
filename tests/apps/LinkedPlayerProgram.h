#pragma once
// The controller program with a real headless player linked to it, each on loopback ports of its
// own (the controller's gateway and media server share theirs, as on the well-known one), and what
// the player announces of the slide it plays.
#include "AnnouncedScreen.h"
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

// One group, its screen on node `guid`, over `rows` in their order (the first a slide), saved as `name`.
inline QString makeLinkedShow(const QString& folder, const char* guid, const std::vector<ShowRow>& rows,
                              const QString& name) {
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
    return savePackage(*document, folder, name);
}

// The rows S1, the cue "Go", S2, S3, S4, saved as "Show".
inline QString makeCueMarkedShow(const QString& folder, const char* guid) {
    return makeLinkedShow(folder, guid,
                          {ShowRow::slide("S1"), ShowRow::cue("Go"), ShowRow::slide("S2"),
                           ShowRow::slide("S3"), ShowRow::slide("S4")},
                          QStringLiteral("Show"));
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
