#pragma once
// The controller program with a real headless player linked to it, each on loopback ports of its
// own (the controller's gateway and media server share theirs, as on the well-known one), and what
// the player announces of the slide it plays.
#include "AnnouncedScreen.h"
#include "support/ControllerProgram.h"
#include "support/HeadlessPlayerProcess.h"

namespace tandrel::test {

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
