#pragma once
// Software updates: the update channel (stable, or beta after the user confirms), and a check that
// compares this build's version with the releases a feed lists and reports the result. Nothing is
// ever downloaded or run: an available release is reported with the page it can be had from.
// Main thread only.
#include "app/Alert.h"

#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel {

class UserDefaults;

class UpdateManager {
public:
    static constexpr const char* betaChannelKey = "ZRUpdateChannelBeta";
    // Where the releases are listed (a JSON feed's address); none for builds without updates.
    static constexpr const char* feedKey = "UpdateFeedURL";
    static constexpr const char* betaChannel = "beta";

    UpdateManager(UserDefaults& defaults, AlertPresenter& alerts);

    bool isUsingBetaChannel() const;
    void setUsingBetaChannel(bool beta);
    // {"beta"} on the beta channel, else none (stable releases only).
    std::set<std::string> allowedChannels() const;
    std::optional<std::string> feedAddress() const;

    // Each asks first, and changes the channel only when the user confirms (the settings say when);
    // nothing is asked when the channel is already the one asked for.
    void askForBetaUpdateChannel();
    void askForStableUpdateChannel();

private:
    UserDefaults& defaults_;
    AlertPresenter& alerts_;
};

struct UpdateFeedError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Release {
    std::string version;
    std::string channel; // empty: stable
    std::string page;    // where the user gets it
};

// The feed: {"releases": [{"version": "1.2", "channel": "beta", "page": "https://..."}, ...]}.
std::vector<Release> parseUpdateFeed(std::string_view json);

// Dotted versions compared number by number ("1.10" after "1.9"); a missing number counts as 0
// and non-digits end a number.
int compareVersions(std::string_view left, std::string_view right);

struct UpdateCheckResult {
    enum class Kind { upToDate, available, failed, notConfigured };
    Kind kind;
    std::string message;
    std::optional<Release> release;
};

// The newest release of an allowed channel (stable ones always) that is newer than `current`.
UpdateCheckResult updateCheckResult(const std::string& current, const std::vector<Release>& releases,
                                    const std::set<std::string>& channels);
UpdateCheckResult failedUpdateCheck(const std::string& reason);
UpdateCheckResult unconfiguredUpdateCheck();

} // namespace tandrel
