// Update channel: beta only after the critical alert is confirmed, stable again only after the
// warning is confirmed, no alert when the channel is already the one asked for; the check reports
// the newest release the channel allows, never anything older than this build.
#include "app/UpdateManager.h"
#include "model/foundation/UserDefaults.h"
#include "model/foundation/coding/Coding.h"

#include <gtest/gtest.h>

#include <utility>

namespace tandrel {
namespace {

// Notes each alert; `answerAll` answers them later, as the operator does.
struct ScriptedAlerts final : AlertPresenter {
    // Index of the button every alert is answered with. In the button lists AlertTexts checks, 0
    // is the switch and 1 is Cancel.
    std::size_t answer = 0;
    std::vector<Alert> shown;
    // Answers are held back here so the test can check the channel between the ask and the answer.
    std::vector<Answered> waiting;
    void ask(const Alert& alert, Answered answered) override {
        shown.push_back(alert);
        waiting.push_back(std::move(answered));
    }
    // std::exchange empties waiting before any callback runs. An answer that asks again therefore
    // queues for a later answerAll instead of growing the list being looped over.
    void answerAll() {
        for (auto& answered : std::exchange(waiting, {}))
            answered(answer);
    }
};

TEST(UpdateManager, ChannelAlertsAndTheirOutcomes) {
    struct Case {
        bool betaBefore;
        bool askBeta;
        std::size_t answer;
        bool alertShown;
        bool betaAfter;
    };
    // Columns are: beta before, asked for beta, answer, alert shown, beta after. Asking for the
    // channel already in use shows no alert and leaves the channel as it was.
    const Case cases[] = {
        {false, true, 0, true, true},  {false, true, 1, true, false}, {true, true, 0, false, true},
        {true, false, 0, true, false}, {true, false, 1, true, true},  {false, false, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.betaBefore << c.askBeta << c.answer);
        NotificationCenter center;
        UserDefaults defaults(std::make_unique<InMemoryUserDefaultsStorage>(), center);
        ScriptedAlerts alerts;
        alerts.answer = c.answer;
        UpdateManager manager(defaults, alerts);
        // Sets the starting channel directly; the row {true, true, 0, false, true} shows this
        // shows no alert.
        if (c.betaBefore)
            manager.setUsingBetaChannel(true);
        if (c.askBeta)
            manager.askForBetaUpdateChannel();
        else
            manager.askForStableUpdateChannel();
        // The channel may change only in the answer's callback, never at the ask itself.
        EXPECT_EQ(manager.isUsingBetaChannel(), c.betaBefore) << "changed before the answer";
        alerts.answerAll();
        EXPECT_EQ(alerts.shown.size(), c.alertShown ? 1u : 0u);
        EXPECT_EQ(manager.isUsingBetaChannel(), c.betaAfter);
        // The allowed channels follow the outcome: {"beta"} on beta, and empty on stable.
        EXPECT_EQ(manager.allowedChannels(),
                  c.betaAfter ? std::set<std::string>{"beta"} : std::set<std::string>{});
    }
}

TEST(UpdateManager, AlertTexts) {
    NotificationCenter center;
    UserDefaults defaults(std::make_unique<InMemoryUserDefaultsStorage>(), center);
    ScriptedAlerts alerts;
    UpdateManager manager(defaults, alerts);
    EXPECT_FALSE(manager.isUsingBetaChannel());
    manager.askForBetaUpdateChannel();
    alerts.answerAll();
    // The first answer, 0, switched to beta, so this ask shows the second alert, the warning.
    manager.askForStableUpdateChannel();
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.shown[0].style, Alert::Style::critical);
    EXPECT_EQ(alerts.shown[0].message, "Do you want to receive beta updates?");
    EXPECT_EQ(alerts.shown[0].buttons, (std::vector<std::string>{"Switch to Beta Updates", "Cancel"}));
    EXPECT_EQ(alerts.shown[1].style, Alert::Style::warning);
    EXPECT_EQ(alerts.shown[1].message, "Return to stable updates?");
    EXPECT_NE(alerts.shown[1].informativeText.find("reinstall"), std::string::npos);
    EXPECT_EQ(alerts.shown[1].buttons, (std::vector<std::string>{"Switch to Stable Updates", "Cancel"}));
}

TEST(UpdateCheck, NewestAllowedReleaseNewerThanThisBuild) {
    // A release without "channel" is stable. The nightly "1.2" is never allowed by the channel
    // sets used below.
    auto releases = parseUpdateFeed(R"({"releases": [
        {"version": "1.9", "page": "https://example.org/1.9"},
        {"version": "1.10"},
        {"version": "2.0", "channel": "beta", "page": "https://example.org/2.0b"},
        {"version": "1.2", "channel": "nightly"}]})");
    ASSERT_EQ(releases.size(), 4u);

    // From 1.9.1 on stable, 1.9 is older and the beta and nightly releases are excluded, so 1.10
    // is the answer. With beta allowed, 2.0 beats it, and the message uses 2.0's page. At 1.10
    // nothing newer is allowed, and "3" is newer than every release, so both are up to date.
    auto stable = updateCheckResult("1.9.1", releases, {});
    EXPECT_EQ(stable.kind, UpdateCheckResult::Kind::available);
    EXPECT_EQ(stable.release->version, "1.10");
    auto beta = updateCheckResult("1.9.1", releases, {"beta"});
    EXPECT_EQ(beta.release->version, "2.0");
    EXPECT_EQ(beta.message, "Version 2.0 is available at https://example.org/2.0b.");
    EXPECT_EQ(updateCheckResult("1.10", releases, {}).kind, UpdateCheckResult::Kind::upToDate);
    EXPECT_EQ(updateCheckResult("3", releases, {"beta"}).kind, UpdateCheckResult::Kind::upToDate);

    // Each of these throws: empty text, a top-level array, "releases" that is not a list, a
    // release without a version, and truncated JSON.
    for (const char* bad : {"", "[]", R"({"releases": 3})", R"({"releases": [{"page": "x"}]})", "{"})
        EXPECT_THROW(parseUpdateFeed(bad), UpdateFeedError) << bad;
}

TEST(UpdateCheck, VersionOrder) {
    struct Case {
        const char* left;
        const char* right;
        int order;
    };
    // Parts compare as numbers, so 1.10 is after 1.9, and missing parts count as equal to zero.
    // The suffix in "2.0b3" does not change the order, "" equals "0", and a part too long for a
    // 64-bit integer still orders above 1.
    const Case cases[] = {{"1.10", "1.9", 1},  {"1.2", "1.2.0", 0}, {"1.2", "1.2.1", -1},
                          {"2.0b3", "2.0", 0}, {"", "0", 0},        {"99999999999999999999", "1", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(compareVersions(c.left, c.right), c.order) << c.left << " vs " << c.right;
}

} // namespace
} // namespace tandrel
