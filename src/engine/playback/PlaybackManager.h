#pragma once
// Makes the moving pictures of one output from one composition, the output being a player's
// full-screen view, the document window's preview or a list preview. It owns that output's
// frame-source root and what shapes it: canvas geometry (scene rectangle, scale factor, forced
// aspect ratio), its player's render settings, the special track shown, muting, and the loading,
// paused and frozen holds, from which it derives the tree's rate and volume. It carries out
// go-to-slide requests, reloads a layer whose media stalled and rebuilds the tree when playback has
// to restart (a cleaned staging area). Drawing is not its job: the output view pulls a frame from the
// tree at each display refresh. Main thread only.
//
//     auto manager = PlaybackManager::make(composition, 0);
//     manager->setSceneRect({0, 0, 1920, 1080});
//     manager->goToSlide(2, std::nullopt);
//     manager->setFrozen(true);               // then updatePlayingState()

#include "engine/FrameSourceDelegate.h"
#include "engine/LayoutEditing.h"
#include "engine/playback/CanvasInfo.h"
#include "model/MediaResolver.h"
#include "model/PreviewPlayback.h"
#include "model/foundation/ScopedObserver.h"
#include "model/foundation/TimerHandle.h"
#include "model/records/ModelEnumerations.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel {

class Composition;
class FrameSource;
class FrameSourceAVQueue;
class FrameSourceLayer;
class FrameSourcePlayer;
class Layer;
class FrameSourceSlideQueue;
class Slide;

class PlaybackManager : public FrameSourceDelegate,
                        public LayoutEditing,
                        public PreviewPlayback,
                        public std::enable_shared_from_this<PlaybackManager> {
public:
    // Each posted with the manager as object (the slide queue posts the first one too, with
    // itself as object).
    // The current track changed, the tree's slide queue entered another slide, or the first
    // loading-state update ended the loading state.
    static constexpr std::string_view currentSlideDidChangeNotification = "currentSlideDidChange";
    static constexpr std::string_view loadingStateDidChangeNotification = "loadingStateDidChange";
    static constexpr std::string_view playingStateDidChangeNotification = "playingStateDidChange";
    // Posted by the player's playback server when the number of subscribed controllers changed.
    static constexpr std::string_view lockedStateDidChangeNotification = "lockedStateDidChange";

    // A failing source reloads only itself: a stall (a stream whose host refuses, a clip from a
    // host that is down, a file that cannot be read) gives the layer source showing that media a
    // new base, and nothing else on the canvas moves: not the slide, not its other layers, not the
    // tree. A new file arriving for media that failed on screen does the same. Each failing media
    // keeps its own pauses between reloads, over stalls that follow each other within
    // stallCalmSeconds: the first reload runs at once, then each waits twice as long as the one
    // before, at most the longest pause the settings allow between tries of what failed. Media that
    // failed is retried only while shown: media of the network (a stream, another host's clip) for
    // as long as it is shown, since its host may come back at any time; a file at hand only until
    // the pause reaches the longest, since its way back is a new file arriving. Only the operator's
    // retry (a cleaned staging area) and another composition rebuild the whole tree.
    static constexpr double firstStallPauseSeconds = 1;
    static constexpr double stallCalmSeconds = 60;

    // Plays `composition` from its first slide, at rate 1 once made. `tag` numbers the output
    // among the local outputs (0 for the first).
    static std::shared_ptr<PlaybackManager> make(std::shared_ptr<Composition> composition, int tag);
    ~PlaybackManager() override;
    PlaybackManager(const PlaybackManager&) = delete;
    PlaybackManager& operator=(const PlaybackManager&) = delete;

    int tag() const { return tag_; }

    // What tells the player's playback server that the playback state changed (the current slide,
    // an end of media); none without a server.
    std::function<void()> playbackStateDidChange;

    // --- The composition and its tree ---
    const std::shared_ptr<Composition>& composition() const { return composition_; }
    // Replaces the tree with a new one for `composition` (held at rate 0 until the next
    // playing-state update), on `start` when the composition lists it, else on its first slide;
    // the slide observer follows the new tree.
    void setComposition(std::shared_ptr<Composition> composition,
                        const std::shared_ptr<Slide>& start = nullptr);
    const std::shared_ptr<FrameSourcePlayer>& compositionFrameSource() const { return tree_; }
    // The tree's slide queue; none without a tree.
    FrameSourceSlideQueue* slideQueue() const;
    // The slide the tree plays; none without one.
    std::shared_ptr<Slide> currentSlide() const;
    // The slide the output is about to show: a request still waiting for its media, else the
    // current one. A request that names no slide means this one, not the one shown before it.
    std::shared_ptr<Slide> targetSlide() const;

    // --- Canvas ---
    const Rect& sceneRect() const { return sceneRect_; }
    void setSceneRect(const Rect& rect);
    double renderingScaleFactor() const { return renderingScaleFactor_; }
    void setRenderingScaleFactor(double factor);
    const std::optional<double>& forcedAspectRatio() const { return forcedAspectRatio_; }
    // Pushes the new canvas to the tree when it differs.
    void setForcedAspectRatio(std::optional<double> ratio);
    // The refresh rate the output's display link measured; millisecond delays turn into refreshes
    // with it (60 until measured).
    double measuredRefreshRate() const { return measuredRefreshRate_; }
    void setMeasuredRefreshRate(double hertz);
    const std::optional<std::string>& playerID() const { return playerID_; }
    void setPlayerID(std::optional<std::string> playerID);
    const PlayerInfo& playerInfo() const { return playerInfo_; }
    void setPlayerInfo(const PlayerInfo& info);
    // The part of the scene rectangle the canvas occupies: with a forced aspect ratio, the largest
    // rectangle of that ratio inside the scene rectangle less 10 points on every side, centred;
    // origin rounded down, size rounded up.
    Rect canvasRect() const;
    CanvasInfo canvasInfo() const;
    // The rectangle of the content the player's margins leave; setting it does nothing here (the
    // compositor edits the player's margins through it).
    virtual Rect contentRect() const;
    virtual void setContentRect(const Rect& rect);

    // --- Track and sound ---
    bool mute() const { return mute_; }
    void setMute(bool mute);
    SpecialTrack currentTrack() const { return currentTrack_; }
    void setCurrentTrack(SpecialTrack track) override;
    // Why the video of the slide queue waits to play; none when it plays, is held or is no video.
    static constexpr std::string_view noItemToPlayReason = "noItemToPlay";
    static constexpr std::string_view evaluatingBufferingRateReason = "evaluatingBufferingRate";
    std::optional<std::string> waitingReason() const;

    // --- Holds ---
    // While the manager is being made, and while a layer it is about to show (the base layer of
    // the slide it goes to, else of the current one, and the overlays shown there) waits for its
    // media: the tree is held and a go-to-slide request waits until the media are here.
    bool isLoading() const { return isLoading_; }
    // What the player reports as loading: the hold, or a layer of the slide shown whose media is
    // still coming without holding the others (asked again after it failed, or a still read from
    // another host), so that no report says "not loading, no failure" of a layer about to fail.
    bool reportsLoading() const;
    bool isPaused() const { return isPaused_; }
    // Plain holds: whoever changes one runs updatePlayingState() afterwards.
    void setPaused(bool paused) { isPaused_ = paused; }
    bool isFrozen() const { return isFrozen_; }
    void setFrozen(bool frozen) { isFrozen_ = frozen; }
    // Playing means held by none of loading, paused, frozen.
    bool isPlaying() const { return !isLoading_ && !isPaused_ && !isFrozen_; }

    // Applies the holds to the tree's rate and, outside loading, carries out a waiting go-to-slide
    // request.
    void updatePlayingState();
    // Records a go-to-slide request (carried out by the next playing-state update), asks for the
    // media of every layer of the composition (so each failure is known before its slide plays),
    // recomputes the loading state (ending it runs a playing-state update) and has the tree's
    // layer sources pick up media that changed or arrived; `resetErrors` clears the load errors of
    // every layer of the composition first.
    void updateLoadingState(bool resetErrors, std::shared_ptr<Slide> slide, std::optional<double> seek);
    // Rebuilds the tree, keeping the playing state and the slide: over the same composition when it
    // belongs to a document, else over a copy of it.
    void reloadComposition();
    // Why the media a layer plays failed while it played (a stream that cannot be reached, a file
    // whose data ends early); none when it did not. Failures outlast the reloads after a stall, so
    // that they are reported, until media of the network shows a picture again, a new file arrives,
    // the staging area is cleaned (the operator's retry) or another composition comes.
    std::optional<std::string> playbackFailure(Layer& layer) const;
    // Tells the playback server and posts "currentSlideDidChange".
    virtual void announceCurrentSlide();

    // --- Slides ---
    // Neighbours in the composition's slide list, wrapping around at both ends; none for a slide
    // that is not listed.
    std::shared_ptr<Slide> slideAfter(const std::shared_ptr<Slide>& slide) const;
    std::shared_ptr<Slide> slideBefore(const std::shared_ptr<Slide>& slide) const;
    // The slide with that 1-based number (below 1: the first; past the last: the first; none: the
    // current one, else the first). Going to the current slide without a seek time does nothing;
    // without slides the queue is left without a slide. A slide whose media is still on its way
    // waits as the pending request while the manager loads.
    void goToSlide(std::optional<std::int64_t> slideNumber, std::optional<double> seek) override;
    // Restarts the overlay layer with that identifier at `seek`.
    void restartOverlayLayer(const std::string& identifier, double seek) override;

    void frameSourceDidReachEnd(FrameSource& source) override;

    // --- The canvas as an editable box ---
    bool isLayer() const override { return false; }
    EditingMode editingMode() const override;
    bool isPrimary() const override { return !playerID_; }
    Rect layoutRect() const override { return contentRect(); }
    void setLayoutRect(const Rect& rect) override { setContentRect(rect); }
    std::shared_ptr<Layer> editedLayer() const override;

protected:
    PlaybackManager(std::shared_ptr<Composition> composition, int tag);
    // The making steps that need the manager's shared identity.
    void start();
    // Runs whenever the tree's slide queue enters another slide.
    virtual void currentSlideDidChange() { announceCurrentSlide(); }

private:
    void makeTree(std::shared_ptr<Composition> composition, const std::shared_ptr<Slide>& start = nullptr);
    // Records why the media of a stalled source failed; false when that failure was recorded
    // already, true when it is new or the source shows no failed media.
    bool notePlaybackFailure(const FrameSourceAVQueue& source);
    void markLayersPlaying(const MediaResolver::Location& location, const std::string& reason);
    // Whether a layer of `slide` (the base layer for this player and the overlays shown on it)
    // still waits for its media.
    bool awaitsMedia(const std::shared_ptr<Slide>& slide) const;
    // Resolves the media of every layer: downloads start, failures are recorded on the layers.
    void requestMedia() const;
    // The one place that tells the media store what the output needs, run whenever the slide about
    // to show (`target`) or the one on screen changes, however it changes: their media and the next
    // slides' come first, and are asked for at once, soonest first. The store's answers move with
    // the needs, so every failure a layer carries is asked again here: a report lists only those
    // that still stand.
    void stateMediaNeeds(const std::shared_ptr<Slide>& target) const;
    // Tells the media store this player needs none of its media any more.
    void withdrawMediaNeeds() const;
    // The tree entered another slide (a request carried out, its media ran out, a click): the needs
    // follow, and it loads while its media are missing.
    void slideDidChange();
    // A download ended or the place media come from changed: loading is recomputed and the layer
    // sources take up what arrived, once per main-queue turn.
    void mediaAvailabilityDidChange();
    // The loading state of updateLoadingState. `mayStartHolding` false: a slide already on screen,
    // with no request waiting, is not held for media asked for again after it failed (a still from
    // a host that was down): its other layers go on while that one layer waits.
    void refreshLoadingState(bool mayStartHolding);
    // A new file arrived at `file`: what failed with the file before it is forgotten, and a source
    // that failed on it plays the new one (the slide on screen by a reload).
    void fileDidArrive(const std::filesystem::path& file);
    void pushCanvasInfo();
    void applyVolume();
    void applyRate(float rate);
    // Reloads the shown layers playing `media` now, or after a pause when its stalls keep coming;
    // `givesUp`: none once the pause has grown to the longest (a file at hand known to fail).
    void pipelineDidStall(const MediaResolver::Location& media, bool givesUp);
    // Runs pipelineDidStall on the next turn of the main queue while the tree is still this one: a
    // stall is told from inside the tree's own updates.
    void stallOnNextTurn(const MediaResolver::Location& media, bool givesUp);
    // Gives a new base to each shown layer source whose base plays `media`; how many it reloaded.
    std::size_t reloadShownLayers(const std::function<bool(const FrameSourceLayer&)>& plays);
    // The layer sources on screen: the slide queue's and the overlays'.
    std::vector<FrameSourceLayer*> shownLayerSources() const;
    // Runs `work` on the next turn of the main queue, once however often it is asked for in this one
    // (`pending` tells that it is asked for); not once this manager is gone.
    void onceOnNextTurn(bool PlaybackManager::*pending, void (*work)(PlaybackManager&));
    // A layer's failure came or went, or a still arrived: the report goes out on the next turn, once
    // however many came in this one.
    void reportOnNextTurn();
    // The layers shown on `slide`: its base for this player and the overlays shown there.
    std::vector<std::shared_ptr<Layer>> layersShownOn(const std::shared_ptr<Slide>& slide) const;
    // The media at `location` shows a picture again: a failure it had while it played is over.
    void mediaDidShow(const MediaResolver::Location& location);
    // Whether the source is on screen: the slide queue's base or an overlay's.
    bool isShown(const FrameSource& source) const;
    // The media source of the tree at that address; none when the tree holds none there.
    FrameSource* treeSource(const void* source) const;

    const int tag_;
    bool mute_ = false;
    std::optional<std::string> playerID_;
    Rect sceneRect_{0, 0, 160, 90};
    double renderingScaleFactor_ = 1;
    std::optional<double> forcedAspectRatio_;
    double measuredRefreshRate_ = 60;
    PlayerInfo playerInfo_;
    std::shared_ptr<Composition> composition_;
    std::shared_ptr<FrameSourcePlayer> tree_;
    SpecialTrack currentTrack_ = SpecialTrack::playback;
    bool isLoading_ = true;
    bool isPaused_ = false;
    bool isFrozen_ = false;
    struct GoToSlide {
        std::shared_ptr<Slide> slide;
        std::optional<double> seek;
    };
    std::optional<GoToSlide> pendingGoToSlide_;
    ScopedObserver pipelineStallObserver_;
    ScopedObserver mediaShownObserver_;
    ScopedObserver cleanedStagingAreaObserver_;
    ScopedObserver slideObserver_;
    ScopedObserver mediaAvailabilityObserver_;
    ScopedObserver fileArrivalObserver_;
    ScopedObserver layerAssetObserver_;
    ScopedObserver layerErrorObserver_;
    ScopedObserver stillArrivalObserver_;
    bool mediaRefreshPending_ = false;
    bool reportPending_ = false;
    // Stall reloads of each failing media: the pause before the next one, when the last one ran,
    // the one waiting.
    struct StallReloads {
        double pause = 0;
        std::optional<std::chrono::nanoseconds> last;
        TimerHandle timer;
    };
    std::map<MediaResolver::Location, StallReloads> stallReloads_;
    std::map<MediaResolver::Location, std::string> playbackFailures_;
};

} // namespace tandrel
