// The remote page and the cue interface over a real scene, through a media server on 127.0.0.1:
// a cue named by identifier or by position sends the marking group to the slide after its mark,
// on the main thread; an unknown cue is a JSON 404, also after the scene renamed, moved or removed
// its cues; the page lists the scene's cues escaped, under
// the document's name; a scene that is gone offers nothing.
#include "media/server/SceneCueService.h"
#include "model/foundation/coding/Coding.h"

#include "media/server/IsolatedServerServices.h"
#include "model/Composition.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/SceneDocumentLink.h"
#include "model/foundation/NotificationCenter.h"
#include "support/ManualMainQueue.h"
#include "support/RawHTTPClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace tandrel {
namespace {

using namespace std::chrono_literals;

class NamedDocument final : public SceneDocumentLink {
public:
    std::shared_ptr<UndoManager> undoManager() const override { return nullptr; }
    std::string displayName() const override { return name; }
    void countEdit() override {}
    std::string name = "Gala <Night>";
};

class SceneCueServiceTest : public ::testing::Test {
protected:
    SceneCueServiceTest() {
        scene->setDocument(document);
        scene->insertCue(opening, "Opening & <Welcome>", 0, true, nullptr);
        scene->insertCue(finale, "Finale \"Last\"", 1, true, nullptr);
        // Slide 1, mark of the opening, slide 2, mark of the finale, slide 3.
        auto composition = group()->composition();
        composition->insertCueMark(opening, CueMarkState{}, 1, nullptr);
        composition->insertSlide("S2", SlideState{}, 2, nullptr);
        composition->insertCueMark(finale, CueMarkState{}, 3, nullptr);
        composition->insertSlide("S3", SlideState{}, 4, nullptr);

        server =
            std::make_unique<MediaServer>(isolated.services(main.queue), IsolatedServerServices::loopback());
        server->setCueService(cueService);
    }

    std::shared_ptr<PlayerGroup> group() const { return scene->groups().front(); }

    // Sends a request from another thread while this one serves as the main thread.
    std::optional<RawHTTPResponse> answer(const std::string& method, const std::string& path) {
        auto pending = std::async(std::launch::async, [port = server->port(), method, path] {
            return rawHTTPRequest(port, method, path);
        });
        while (pending.wait_for(1ms) != std::future_status::ready)
            main.queue.runOneTurn();
        return pending.get();
    }

    // The answer comes first; the cue is performed when the main thread comes round.
    std::optional<RawHTTPResponse> performCue(const std::string& text) {
        auto got = answer("POST", "/api/cue/" + text);
        main.queue.drain();
        return got;
    }
    std::optional<RawHTTPResponse> page() { return answer("GET", "/"); }
    // Turns of the main thread, its clock running, until `done`.
    template <class Done> void serveUntil(const Done& done) {
        for (int turn = 0; turn < 20000 && !done(); ++turn) {
            main.queue.runOneTurn();
            main.clock.advance(Seconds(0.05));
            std::this_thread::sleep_for(1ms);
        }
    }
    // The player's screen reports the state last pushed to it, as its announcements do.
    static void reportTaken(Player& player) {
        GScreenInfo info{.local = true};
        info.seqclock = player.nextPlayerState().seqclock;
        info.seqrealm = processSequenceRealm();
        const std::string name = *player.data().remoteIdentifier;
        player.applyEphemeralState(GScreenData{name + "@N", name, name, info});
    }

    const std::string opening = "Q7kfX2a";
    const std::string finale = "Rm3pZ9b";
    FakeMainThread main;
    IsolatedServerServices isolated;
    std::shared_ptr<Scene> scene = Scene::make(nullptr);
    std::shared_ptr<NamedDocument> document = std::make_shared<NamedDocument>();
    std::shared_ptr<SceneCueService> cueService = std::make_shared<SceneCueService>(scene);
    std::unique_ptr<MediaServer> server;
};

TEST_F(SceneCueServiceTest, ACueNamedByIdentifierOrPositionSendsTheGroupToItsSlide) {
    ASSERT_FALSE(group()->slideNumber());

    auto byIdentifier = performCue(finale);
    ASSERT_TRUE(byIdentifier);
    EXPECT_EQ(byIdentifier->status, 202);
    EXPECT_EQ(Json::parse(byIdentifier->body),
              (Json{{"success", "Took cue Finale \"Last\"; the controller performs it when it is free."}}));
    EXPECT_EQ(group()->slideNumber(), 3);

    auto byPosition = performCue("x1");
    ASSERT_TRUE(byPosition);
    EXPECT_EQ(byPosition->status, 202);
    EXPECT_EQ(
        Json::parse(byPosition->body),
        (Json{{"success", "Took cue Opening & <Welcome>; the controller performs it when it is free."}}));
    EXPECT_EQ(group()->slideNumber(), 2);

    auto second = performCue("x2");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 202);
    EXPECT_EQ(group()->slideNumber(), 3);

    for (const std::string unknown : {"nope", "x3", "x0", "3"}) {
        SCOPED_TRACE(unknown);
        auto missing = performCue(unknown);
        ASSERT_TRUE(missing);
        EXPECT_EQ(missing->status, 404);
        EXPECT_EQ(missing->header("Content-Type").value_or(""), "application/json");
        EXPECT_EQ(Json::parse(missing->body), (Json{{"error", "No cue identified by " + unknown + "."}}));
    }
    EXPECT_EQ(group()->slideNumber(), 3);
}

// "Performed" is said once every linked screen took what the cue pushed: while the screen has not
// reported the state's stamp the client that waits is not answered, and one whose wait ends first
// hears that the controller performed the cue but not every screen has it.
TEST_F(SceneCueServiceTest, ACueIsPerformedOnceTheLinkedScreenReportsTheStateItWasPushed) {
    PlayerData screen;
    screen.networkIdentifier = "Mac@N";
    screen.remoteIdentifier = "Mac";
    scene->insertPlayer(screen, group(), false, nullptr);
    auto& player = *group()->players().front();
    player.setServer(Server{{127, 0, 0, 1}, "N", "Node"});
    main.queue.drain();
    const auto report = [&] { reportTaken(player); };
    report();
    ASSERT_FALSE(player.nextPlayerState().seqclock) << "the linking push was not taken";
    const auto cueWaiting = [&](const std::string& wait) {
        return std::async(std::launch::async, [port = server->port(), this, wait] {
            return rawHTTPRequest(port, "POST", "/api/cue/" + finale, "Prefer: wait=" + wait + "\r\n");
        });
    };
    const auto ready = [](auto& answer) {
        return [&answer] { return answer.wait_for(0s) == std::future_status::ready; };
    };

    auto taken = cueWaiting("30");
    serveUntil([&] { return group()->slideNumber() == 3; });
    ASSERT_EQ(group()->slideNumber(), 3) << "the cue was not performed";
    // Checked again a few times: still no screen took it.
    int turns = 0;
    serveUntil([&] { return ++turns > 10; });
    EXPECT_NE(taken.wait_for(100ms), std::future_status::ready) << "answered before the screen took the cue";
    report();
    serveUntil(ready(taken));
    auto performed = taken.get();
    ASSERT_TRUE(performed);
    EXPECT_EQ(performed->status, 200);
    EXPECT_EQ(Json::parse(performed->body), (Json{{"success", "Performed cue Finale \"Last\"."}}));

    group()->setSlide(1, 0.0);
    report();
    auto untaken = cueWaiting("3");
    serveUntil(ready(untaken));
    auto answered = untaken.get();
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->status, 202);
    EXPECT_EQ(
        Json::parse(answered->body),
        (Json{{"success",
               "Performed cue Finale \"Last\" on the controller; not every screen has taken it yet."}}));
}

// A screen of the show that is not linked (gone, or not yet found again after the controller's
// restart) took nothing: beside one that took the cue, the cue is not "Performed" until it is linked
// again and reports the state it was pushed.
TEST_F(SceneCueServiceTest, AScreenOfTheShowThatIsNotLinkedHasNotTakenTheCue) {
    std::vector<std::shared_ptr<Player>> players;
    for (const char* name : {"Mac", "Mac#2"}) {
        PlayerData screen;
        screen.networkIdentifier = std::string(name) + "@N";
        screen.remoteIdentifier = name;
        scene->insertPlayer(screen, group(), false, nullptr);
        players.push_back(group()->players().back());
        players.back()->setServer(Server{{127, 0, 0, 1}, "N", "Node"});
    }
    main.queue.drain();
    for (auto& player : players)
        reportTaken(*player);
    players[1]->setServer(std::nullopt); // its player ended, or is not found yet
    main.queue.drain();

    auto waiting = std::async(std::launch::async, [port = server->port(), this] {
        return rawHTTPRequest(port, "POST", "/api/cue/" + finale, "Prefer: wait=30\r\n");
    });
    serveUntil([&] { return group()->slideNumber() == 3; });
    ASSERT_EQ(group()->slideNumber(), 3) << "the cue was not performed";
    reportTaken(*players[0]);
    int turns = 0;
    serveUntil([&] { return ++turns > 10; });
    EXPECT_NE(waiting.wait_for(100ms), std::future_status::ready)
        << "\"Performed\" while a screen of the show is not linked";

    players[1]->setServer(Server{{127, 0, 0, 1}, "N", "Node"});
    serveUntil([&] { return players[1]->nextPlayerState().seqclock.has_value(); });
    EXPECT_NE(waiting.wait_for(0s), std::future_status::ready)
        << "\"Performed\" once linked, before it took the cue";
    reportTaken(*players[1]);
    serveUntil([&] { return waiting.wait_for(0s) == std::future_status::ready; });
    auto performed = waiting.get();
    ASSERT_TRUE(performed);
    EXPECT_EQ(performed->status, 200) << performed->body;
}

TEST_F(SceneCueServiceTest, TheCueInterfaceFollowsRenamesMovesAndRemovals) {
    scene->renameCue(finale, "Encore", nullptr);
    scene->moveCue(1, 0, nullptr);
    EXPECT_EQ(Json::parse(performCue("x1")->body),
              (Json{{"success", "Took cue Encore; the controller performs it when it is free."}}));
    EXPECT_EQ(group()->slideNumber(), 3);
    scene->removeCueAt(*scene->indexOfCue(opening), nullptr);
    EXPECT_EQ(performCue(opening)->status, 404);
    EXPECT_EQ(performCue("x2")->status, 404);
    EXPECT_EQ(group()->slideNumber(), 3);
}

TEST_F(SceneCueServiceTest, ThePageListsTheScenesCuesEscapedUnderTheDocumentsName) {
    auto got = page();
    ASSERT_TRUE(got);
    ASSERT_EQ(got->status, 200);
    const std::string& html = got->body;
    EXPECT_NE(html.find("<h1>Gala &lt;Night&gt;</h1>"), std::string::npos);
    auto first = html.find("<b>Opening &amp; &lt;Welcome&gt;</b>");
    auto second = html.find("<b>Finale &quot;Last&quot;</b>");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_NE(html.find("POST http://127.0.0.1:" + std::to_string(server->port()) + "/api/cue/" + finale),
              std::string::npos);
    EXPECT_EQ(html.find("<Welcome>"), std::string::npos);
}

// Saved under a new name, the document's page title follows at once.
TEST_F(SceneCueServiceTest, ThePageTitleFollowsTheDocumentsNewName) {
    ASSERT_NE(page()->body.find("<title>Gala &lt;Night&gt;"), std::string::npos);
    document->name = "Premiere";
    NotificationCenter::defaultCenter().post(SceneDocumentLink::displayNameDidChangeNotification,
                                             scene.get());
    EXPECT_NE(page()->body.find("<title>Premiere"), std::string::npos);
}

TEST_F(SceneCueServiceTest, ASceneThatIsGoneOffersNothing) {
    scene.reset();
    auto missing = performCue(opening);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 409);
    EXPECT_EQ(Json::parse(missing->body),
              (Json{{"error", "That cue is of “Gala <Night>”, which is no longer open."}}));
    EXPECT_EQ(performCue("nope")->status, 404);
    auto got = page();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body.find("<li>"), std::string::npos);
    EXPECT_EQ(got->body.find("Gala"), std::string::npos);
}

// Another document becoming current (a new scene, say) takes the remote over: the page lists its
// cues, and a cue of the show before, pressed on a page still open or sent by a program, is
// performed nowhere and answered so, by name, never by its internal identifier alone.
TEST_F(SceneCueServiceTest, ACueOfTheShowAnotherDocumentTookOverFromIsAnsweredSo) {
    auto next = Scene::make(nullptr);
    auto nextDocument = std::make_shared<NamedDocument>();
    nextDocument->name = "Untitled 2";
    next->setDocument(nextDocument);
    next->insertCue("Fr3shQ1", "Fresh", 0, true, nullptr);
    auto nextCues = std::make_shared<SceneCueService>(next);
    main.queue.post([&] { server->setCueService(nextCues); });
    main.queue.drain();

    auto listed = page();
    ASSERT_TRUE(listed);
    EXPECT_NE(listed->body.find("<title>Untitled 2"), std::string::npos);
    EXPECT_NE(listed->body.find("Fresh"), std::string::npos);
    EXPECT_EQ(listed->body.find(opening), std::string::npos) << "the page follows the current document";

    for (const std::string& former : {opening, finale}) {
        auto refused = performCue(former);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 409);
        EXPECT_EQ(
            Json::parse(refused->body),
            (Json{{"error",
                   "That cue is of “Gala <Night>”; another document, “Untitled 2”, took over since."}}));
    }
    EXPECT_FALSE(group()->slideNumber()) << "the show before was not performed";
    // Taken, not waited for.
    EXPECT_EQ(performCue("Fr3shQ1")->status, 202);
    EXPECT_EQ(performCue("x1")->status, 202) << "a position names the current show's cue";

    // Back to the first document: its cues are performed again, the other's are told.
    main.queue.post([&] { server->setCueService(cueService); });
    main.queue.drain();
    EXPECT_EQ(performCue(finale)->status, 202);
    EXPECT_EQ(group()->slideNumber(), 3);
    EXPECT_EQ(
        Json::parse(performCue("Fr3shQ1")->body),
        (Json{{"error", "That cue is of “Untitled 2”; another document, “Gala <Night>”, took over since."}}));
}

} // namespace
} // namespace tandrel
