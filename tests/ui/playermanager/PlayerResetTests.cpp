// The reset's plan: which players can be reset, the confirmation's texts, the gamma reset's
// curves, and a reset of players that the gateway alone can reach.
#include "GatewayEndpointFixture.h"
#include "PlayerTargets.h"
#include "support/Eventually.h"
#include "support/ManualMainQueue.h"
#include "ui/playermanager/PlayerReset.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

// Tests the reset plan without widgets and then two resets through resetPlayers.
// ResetTargets::split divides players into those that can be reset, here ones with an HTTP port or
// a tag such as +RELF, and the rest, keeping input order. ResetConfirmation::forTargets turns that
// split, and whether every listed player is meant, into a message, informative text, buttons and a
// resets flag. gammaResetStates gives each screen a fresh state with relative gamma curves ending
// at the tag's white points. resetPlayers is driven with a transport that sends nothing, first
// without a gateway and then with a GatewayEndpointTest endpoint.
TEST(ResetConfirmation, NamesWhatCannotBeResetAndOffersResetOnlyWhenSomethingCan) {
    const auto http = playerTarget("Stage", 8080);
    const auto tagged = playerTarget("Wall", std::nullopt, "+RELF");
    const auto plainA = playerTarget("Lobby", std::nullopt);
    const auto plainB = playerTarget("Bar", std::nullopt);
    const std::string informative =
        "This will stop playback, remove media files, and reset color settings on the device.";
    // everyListedPlayer turns "the selected players" into a count, or "the only listed player" for
    // one; players that cannot be reset are named in input order after a blank line, and when none
    // can be reset only OK is offered and resets is false.
    struct Case {
        std::vector<PlayerServerInfo> players;
        ResetConfirmation expected;
        bool everyListedPlayer = false;
    } cases[] = {
        {{plainA, plainB}, {"Resetting is not supported for selected players.", "", {"OK"}, false}},
        {{http, tagged},
         {"Do you want to reset the selected players?", informative, {"Reset", "Cancel"}, true}},
        {{plainA, http, plainB},
         {"Do you want to reset the selected players?",
          informative + "\n\nNote: resetting is not supported for Lobby, Bar.",
          {"Reset", "Cancel"},
          true}},
        {{http, tagged, plainA},
         {"Do you want to reset all 3 players?",
          informative + "\n\nNote: resetting is not supported for Lobby.",
          {"Reset", "Cancel"},
          true},
         true},
        {{plainA}, {"Resetting is not supported for selected players.", "", {"OK"}, false}, true},
        {{http},
         {"Do you want to reset the only listed player?", informative, {"Reset", "Cancel"}, true},
         true},
    };
    for (const auto& c : cases) {
        auto confirmation =
            ResetConfirmation::forTargets(ResetTargets::split(c.players), c.everyListedPlayer);
        EXPECT_EQ(confirmation.message, c.expected.message);
        EXPECT_EQ(confirmation.informativeText, c.expected.informativeText);
        EXPECT_EQ(confirmation.buttons, c.expected.buttons);
        EXPECT_EQ(confirmation.resets, c.expected.resets);
    }
    // Lobby comes first in the input but cannot be reset, so supported begins with Stage, then
    // Wall.
    auto split = ResetTargets::split({plainA, http, tagged, plainB});
    ASSERT_EQ(split.supported.size(), 2u);
    EXPECT_EQ(split.supported[0].nodeInfo.name, "Stage") << "input order kept";
    EXPECT_EQ(split.supported[1].nodeInfo.name, "Wall");
}

TEST(GammaReset, EachTagHasItsWhitePointsOnEveryScreen) {
    struct Case {
        std::optional<std::string> dedup;
        std::array<float, 4> white; // master, red, green, blue
    } cases[] = {
        {"+RELF", {1.0f, 1.0f, 0.9f, 0.8f}},
        {"+PP", {0.9f, 1.0f, 0.8f, 0.6f}},
        {"other", {1.0f, 1.0f, 1.0f, 1.0f}},
    };
    for (const auto& c : cases) {
        auto player = playerTarget("P", std::nullopt, c.dedup);
        // Two screens must give two states, one per screen key.
        player.nodeInfo.screens["1"] = {};
        player.nodeInfo.screens["2"] = {};
        auto states = gammaResetStates(player);
        ASSERT_EQ(states.size(), 2u);
        for (const auto& [key, state] : states) {
            ASSERT_TRUE(state.gamma);
            EXPECT_TRUE(state.seqrealm) << "a fresh state carries this process's realm";
            EXPECT_FALSE(state.content);
            const auto& gamma = *state.gamma;
            EXPECT_EQ(gamma.blendingMode, GammaBlendingMode::relative);
            const GammaValues* channels[] = {&gamma.master, &gamma.red, &gamma.green, &gamma.blue};
            // Every channel is expected as {0, 1, white}, with white taken from the case in
            // master, red, green, blue order; "other" leaves every white at 1.
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(*channels[i], (GammaValues{0.0f, 1.0f, c.white[i]}))
                    << *c.dedup << " channel " << i;
        }
    }
}

TEST(PlayerResetTask, GatewayOnlyPlayersStartATaskWithoutRequestsAndWithoutGatewayNothingIsDone) {
    FakeMainThread main;
    // Counts sends and answers none; zero sends proves a tagged player without HTTP gets no
    // request.
    struct NoTransport final : PlayerRequestTransport {
        int sends = 0;
        std::unique_ptr<Pending> send(const PlayerRequest&, Completion) override {
            ++sends;
            return nullptr;
        }
    } transport;
    std::optional<std::vector<PlayerFailure>> finished;
    // The endpoint argument is null, so the gateway-only player cannot be reached and ends as the
    // single failure.
    auto task = resetPlayers({playerTarget("Wall", std::nullopt, "+PP")}, nullptr, transport, nullptr,
                             [&](std::vector<PlayerFailure> failures) { finished = std::move(failures); });
    EXPECT_EQ(task->description(), "Resetting…");
    // The finish is checked once endDelay has passed on the fake clock.
    main.clock.advance(PlayerRequestTask::endDelay);
    EXPECT_EQ(transport.sends, 0);
    ASSERT_TRUE(finished);
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_EQ((*finished)[0].errorMessage, "The gateway is not running.");
}

} // namespace
} // namespace tandrel

namespace tandrel::testing {
namespace {

class GammaResetGatewayTest : public GatewayEndpointTest {};

TEST_F(GammaResetGatewayTest, ATaggedPlayerWithoutHTTPGetsOneStateUpdateWithItsWhitePoints) {
    auto endpoint = makeEndpoint(true);
    PeerSocket player;
    auto target = playerTarget("Wall", std::nullopt, "+PP");
    // The player's endpoint is the peer socket's address, so the gateway's message reaches the
    // socket the test drains.
    target.server.endpoint = endpointBytes(player.address());
    target.nodeInfo.screens["1"] = {};
    struct NoTransport final : PlayerRequestTransport {
        std::unique_ptr<Pending> send(const PlayerRequest&, Completion) override { return nullptr; }
    } transport;
    std::optional<std::vector<PlayerFailure>> finished;
    auto task = resetPlayers({target}, endpoint.get(), transport, nullptr,
                             [&](std::vector<PlayerFailure> failures) { finished = std::move(failures); });
    std::vector<GTandrelMessage> received;
    // The message arrives asynchronously, so the socket is drained until something came; the
    // single screen then gives one update with one state.
    ASSERT_TRUE(eventually([&] {
        received = player.drain();
        return !received.empty();
    }));
    ASSERT_EQ(received.size(), 1u);
    auto* update = std::get_if<GTandrelMessage::StateUpdate>(&received[0].payload);
    ASSERT_TRUE(update);
    ASSERT_EQ(update->states.size(), 1u);
    // The screen's gamma must equal the curve for the "+PP" tag.
    EXPECT_EQ(update->states.at("1").gamma, gammaResetCurve("+PP"));
    main.clock.advance(PlayerRequestTask::endDelay);
    ASSERT_TRUE(finished);
    // Reaching the player through the gateway ends the task without failures.
    EXPECT_TRUE(finished->empty());
}

} // namespace
} // namespace tandrel::testing
