/*
 * Holds what a player takes from its controller. Each setter stores a value and posts its
 * notification on the injected center, and the accessors fall back to the user defaults where the
 * controller sent nothing. Clock samples create or advance a MediaClock. noteHeardFrom tracks the
 * gaps between messages from the gateway's host to detect its return.
 */
#include "engine/environment/PlaybackEnvironment.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tandrel {

PlaybackEnvironment::PlaybackEnvironment(UserDefaults& defaults, NotificationCenter& center)
    : defaults_(defaults), center_(center) {}

PlaybackEnvironment& PlaybackEnvironment::shared() {
    // Allocated and never deleted, so the environment is not destroyed, not even during static
    // destruction.
    static PlaybackEnvironment& environment = *new PlaybackEnvironment;
    return environment;
}

void PlaybackEnvironment::setPlaybackDefaults(std::optional<PlaybackDefaults> defaults) {
    playbackDefaults_ = std::move(defaults);
    center_.post(playbackDefaultsDidChangeNotification, this);
}

void PlaybackEnvironment::takeClockSample(double controllerTime, double local) {
    if (mediaClock_) {
        mediaClock_->update(controllerTime, local);
    } else if (std::isfinite(controllerTime) && std::isfinite(local)) {
        mediaClock_.emplace(controllerTime, local);
    }
}

void PlaybackEnvironment::setMediaBase(std::optional<std::string> mediaBase) {
    if (mediaBase == mediaBase_)
        return;
    mediaBase_ = std::move(mediaBase);
    center_.post(mediaBaseDidChangeNotification, this);
}

void PlaybackEnvironment::setTandrelSource(std::optional<std::vector<std::uint8_t>> source) {
    if (source == tandrelSource_)
        return;
    tandrelSource_ = std::move(source);
    center_.post(tandrelSourceDidChangeNotification, this);
}

void PlaybackEnvironment::noteHeardFrom(const std::vector<std::uint8_t>& source, double seconds) {
    // Bytes 4 to 7 of the socket address are compared, which is the IPv4 address in a sockaddr_in,
    // so a different port still counts as the same host.
    constexpr std::size_t address = 4;
    constexpr std::size_t addressEnd = 8;
    constexpr std::size_t gapsKept = 8;
    if (!tandrelSource_ || source.size() < addressEnd || tandrelSource_->size() < addressEnd ||
        !std::equal(source.begin() + address, source.begin() + addressEnd, tandrelSource_->begin() + address))
        return;
    const double gap = controllerLastHeard_ ? seconds - *controllerLastHeard_ : 0;
    const double rhythm =
        controllerGaps_.empty() ? 0 : *std::max_element(controllerGaps_.begin(), controllerGaps_.end());
    // With recent gaps of 2.9 s the rhythm is 2.9, so a 12 s silence counts as an absence (at
    // least 10 and more than 5.8). With a 6 s rhythm, 12 s does not count, since it must exceed
    // 12. The first hearing is always anew.
    const bool anew = !controllerLastHeard_ || (gap >= shortestAbsence && gap > 2 * rhythm);
    // An absence counts among the gaps too: a source whose rhythm is slow is heard anew once, not
    // at each of its messages; one absence is forgotten after a few messages.
    if (controllerLastHeard_)
        controllerGaps_.push_back(gap);
    // At most eight gaps are kept, so a counted absence drops out of the rhythm after eight more
    // messages.
    if (controllerGaps_.size() > gapsKept)
        controllerGaps_.pop_front();
    controllerLastHeard_ = seconds;
    if (anew)
        center_.post(controllerHeardAnewNotification, this);
}

double PlaybackEnvironment::fileTransferTimeout() const {
    auto seconds = playbackDefaults_ && playbackDefaults_->timeout
                       ? *playbackDefaults_->timeout
                       : defaults_.integerForKey("FileTransferTimeout");
    // For example, 0 or a negative value gives the largest double, and 30 gives 30.0.
    return seconds < 1 ? std::numeric_limits<double>::max() : static_cast<double>(seconds);
}

std::optional<double> PlaybackEnvironment::ndiReconnectInterval() const {
    auto seconds = playbackDefaults_ && playbackDefaults_->ndiReconnect
                       ? *playbackDefaults_->ndiReconnect
                       : defaults_.integerForKey("NDIReconnectInterval");
    // For example, 1 gives none and 2 gives 2.0.
    if (seconds < 2)
        return std::nullopt;
    return static_cast<double>(seconds);
}

std::optional<PlaybackDiagnosticOverlay> PlaybackEnvironment::diagnosticOverlay() const {
    // The controller's overlay is taken whole; its switches are not merged with the defaults.
    if (playbackDefaults_ && playbackDefaults_->diagnosticOverlay)
        return playbackDefaults_->diagnosticOverlay;
    return diagnosticOverlay(defaults_);
}

std::optional<PlaybackDiagnosticOverlay>
PlaybackEnvironment::diagnosticOverlay(const UserDefaults& defaults) {
    if (!defaults.boolForKey("ShowDiagnosticOverlay"))
        return std::nullopt;
    return PlaybackDiagnosticOverlay{
        .playbackState = defaults.boolForKey("ShowDiagnosticPlaybackState"),
        .timeCode = defaults.boolForKey("ShowDiagnosticTimeCode"),
        .currentTrack = defaults.boolForKey("ShowDiagnosticCurrentTrack"),
        .currentSlide = defaults.boolForKey("ShowDiagnosticCurrentSlide"),
        .nextSlideInQueue = defaults.boolForKey("ShowDiagnosticNextSlideInQueue"),
        .vsyncRefresh = defaults.boolForKey("ShowDiagnosticVSyncRefresh"),
        .layoutBoxes = defaults.boolForKey("ShowDiagnosticLayoutBoxes"),
    };
}

} // namespace tandrel
