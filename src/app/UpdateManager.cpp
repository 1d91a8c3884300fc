/*
 * Keeps the update channel as a boolean setting and reads the feed address from the settings.
 * Channel switches go through the alert presenter, and only its answer callback writes the
 * setting. The free functions form the check: parseUpdateFeed turns feed text into releases, and
 * updateCheckResult uses compareVersions to pick the newest allowed release above the running
 * version. The last two builders supply the failed and not-configured results with their messages.
 */
#include "app/UpdateManager.h"
#include "model/foundation/coding/Coding.h"

#include "model/foundation/UserDefaults.h"

#include <cctype>

namespace tandrel {

UpdateManager::UpdateManager(UserDefaults& defaults, AlertPresenter& alerts)
    : defaults_(defaults), alerts_(alerts) {}

bool UpdateManager::isUsingBetaChannel() const {
    return defaults_.boolForKey(betaChannelKey);
}

void UpdateManager::setUsingBetaChannel(bool beta) {
    defaults_.set(betaChannelKey, beta);
}

// Stable releases carry an empty channel, which updateCheckResult lets through whatever this set
// holds, so an empty set means stable only.
std::set<std::string> UpdateManager::allowedChannels() const {
    if (isUsingBetaChannel())
        return {betaChannel};
    return {};
}

std::optional<std::string> UpdateManager::feedAddress() const {
    auto address = defaults_.stringForKey(feedKey);
    // An empty string stored under the key counts as no feed, the same as a missing key.
    if (!address || address->empty())
        return std::nullopt;
    return address;
}

void UpdateManager::askForBetaUpdateChannel() {
    if (isUsingBetaChannel())
        return;
    Alert alert{Alert::Style::critical,
                "Do you want to receive beta updates?",
                "Beta versions contain elements in development and may not have been tested properly yet. "
                "Use at your own risk.",
                {"Switch to Beta Updates", "Cancel"}};
    // Button 0 is the first label, "Switch to Beta Updates". Cancel or any other index leaves the
    // setting as it is. The callback uses this manager, so the manager has to be alive when the
    // answer comes.
    alerts_.ask(alert, [this](std::size_t button) {
        if (button == 0)
            setUsingBetaChannel(true);
    });
}

void UpdateManager::askForStableUpdateChannel() {
    if (!isUsingBetaChannel())
        return;
    Alert alert{
        Alert::Style::warning,
        "Return to stable updates?",
        "You will get only stable updates after this change. If you must downgrade immediately to the "
        "previous stable release, download and reinstall the application from the website after making "
        "this change.",
        {"Switch to Stable Updates", "Cancel"}};
    alerts_.ask(alert, [this](std::size_t button) {
        if (button == 0)
            setUsingBetaChannel(false);
    });
}

std::vector<Release> parseUpdateFeed(std::string_view json) {
    // With exceptions turned off, malformed text parses to a discarded value. It ends up in the
    // same UpdateFeedError as a document of the wrong shape.
    Json document = Json::parse(json, nullptr, false);
    if (document.is_discarded() || !document.is_object() || !document.contains("releases") ||
        !document["releases"].is_array())
        throw UpdateFeedError("The update feed is not a list of releases.");
    std::vector<Release> releases;
    for (const auto& entry : document["releases"]) {
        // A non-object entry or a missing or non-string field reads as empty. An entry without a
        // channel counts as stable, and one without a page gets no link. Only an empty version
        // rejects the whole feed.
        auto text = [&](const char* key) {
            return entry.is_object() && entry.contains(key) && entry[key].is_string()
                       ? entry[key].get<std::string>()
                       : std::string();
        };
        Release release{text("version"), text("channel"), text("page")};
        if (release.version.empty())
            throw UpdateFeedError("A release in the update feed has no version.");
        releases.push_back(std::move(release));
    }
    return releases;
}

int compareVersions(std::string_view left, std::string_view right) {
    auto next = [](std::string_view& text) {
        unsigned long long number = 0;
        std::size_t at = 0;
        // Digits stop once the number reaches 1e9, so "12345678901" reads as 1234567890. The
        // remaining digits are skipped up to the next dot.
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) &&
               number < 1'000'000'000ULL)
            number = number * 10 + static_cast<unsigned>(text[at++] - '0');
        auto dot = text.find('.', at);
        // Jumping past the next dot drops any non-digit tail: "2rc1.3" yields 2, then 3.
        text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
        return number;
    };
    // The side that runs out yields 0, so "1.2" equals "1.2.0". "1.10" against "1.9" compares 10
    // with 9 and returns 1.
    while (!left.empty() || !right.empty()) {
        auto a = next(left);
        auto b = next(right);
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

UpdateCheckResult updateCheckResult(const std::string& current, const std::vector<Release>& releases,
                                    const std::set<std::string>& channels) {
    const Release* newest = nullptr;
    for (const auto& release : releases) {
        if (!release.channel.empty() && !channels.contains(release.channel))
            continue;
        // Only versions strictly newer than current count. Among equal versions the first one
        // listed stays: with current "1.2" and releases 1.3, 1.2.1 and 1.3.0, the result is 1.3.
        if (compareVersions(release.version, current) > 0 &&
            (!newest || compareVersions(release.version, newest->version) > 0))
            newest = &release;
    }
    if (!newest)
        return {UpdateCheckResult::Kind::upToDate,
                "You're up to date: version " + current + " is the newest.", std::nullopt};
    return {UpdateCheckResult::Kind::available,
            "Version " + newest->version + " is available" +
                (newest->page.empty() ? "." : " at " + newest->page + "."),
            *newest};
}

UpdateCheckResult failedUpdateCheck(const std::string& reason) {
    return {UpdateCheckResult::Kind::failed, "The check for updates failed: " + reason, std::nullopt};
}

UpdateCheckResult unconfiguredUpdateCheck() {
    return {UpdateCheckResult::Kind::notConfigured, "This build has no source of updates.", std::nullopt};
}

} // namespace tandrel
