#pragma once
// A local player over a playback manager: the received states applied field by field in a fixed
// order (gamma, mute, screen, track, composition and position, overlay restarts, freezing, the
// screen settings, the display's settings, one-shot commands), and the report the announcements
// carry. Main thread only.
#include "engine/playback/PlaybackManager.h"
#include "runtime/CompositionBuild.h"
#include "runtime/LocalPlayer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tandrel {

class Composition;
class Slide;

class ManagedPlayer final : public LocalPlayer {
public:
    // `computerName` names the player in announcements and on the status page.
    ManagedPlayer(std::shared_ptr<PlaybackManager> manager, std::string computerName);

    const std::shared_ptr<PlaybackManager>& manager() const { return manager_; }
    // The output showing the player; none while none does (the display's settings are dropped).
    void setDisplay(std::optional<PlayerDisplayFacts> display) { display_ = std::move(display); }
    // Set by the output window: takes the display's settings of each applied state (refresh rate,
    // brightness, dimming). Without one they are dropped.
    std::function<void(const GScreenState&)> displaySettings;

    int tag() const override { return manager_->tag(); }
    GScreenInfo playbackReport() const override;
    std::optional<PlayerDisplayFacts> display() const override { return display_; }
    void applyRemoteState(GScreenState state) override;
    // An empty composition over the persistent media cache, as a new player starts with.
    static std::shared_ptr<Composition> makeEmptyComposition();
    // A new empty composition, no slide, then a reload.
    void resetPlayback() override;

    // The position from 0 of the current slide among the composition's slides.
    std::optional<std::int64_t> currentSlideIndex() const;
    // The slide numbered from 1 (below 1 the first, past the last the first); without a number the
    // slide a waiting request heads for, else the current one, else the first. None without slides.
    std::shared_ptr<Slide> findSlide(std::optional<std::int64_t> number) const;

    // What the one-shot commands of a state run: clean the staging area, the persistent cache
    // included or not. Tests record it; by default the process's cleaner cleans on its worker
    // (where there is none, the media container cleans at once).
    std::function<void(bool includingPersistentCache)> cleanStagingArea;

    // Received content that makes more new items than this, and keeps neither the shown slide nor
    // an overlay, is built aside over several main-queue turns (at least this many items each) and
    // then takes the place of the shown composition; smaller content is read in at once.
    std::size_t itemsPerTurn = 50;
    // Whether received content is still being built aside.
    bool isBuildingComposition() const { return build_ != nullptr; }

private:
    void applyPosition(GScreenState& state);
    bool buildsAside(const Composition& shown, const CompositionState& content) const;
    void buildAside(const Composition& shown, CompositionState content, const GScreenState& state);
    void takeBuiltComposition(std::shared_ptr<Composition> built, std::optional<std::int64_t> slideNumber,
                              std::optional<double> seek);
    // Heads for a state's slide and seek: at once, or once the media of that slide have arrived.
    void goToTarget(std::optional<std::int64_t> slideNumber, std::optional<double> seek);
    void applyScreenSettings(const GScreenState& state);

    std::shared_ptr<PlaybackManager> manager_;
    std::string computerName_;
    std::optional<PlayerDisplayFacts> display_;
    std::shared_ptr<CompositionBuild> build_;
    // The last position received while a build ran, applied again once it is current.
    std::optional<GScreenState> positionAfterBuild_;
};

} // namespace tandrel
