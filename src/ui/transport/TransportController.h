#pragma once
// The transport bar's behaviour without widgets. It follows the selected layers (the first one
// is shown), the selected player and the preview's media, turns them into a TransportState, and
// carries out the bar's actions: moves go to the player as seeks (a slide seek for a base layer,
// a layer seek for an overlay), directions and playback settings are written into the layers with
// undo. A scrub pauses a running playback and resumes it when it ends. Main thread only.
#include "model/records/LayerEnumerations.h"
#include "ui/transport/TransportPorts.h"
#include "ui/transport/TransportState.h"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace tandrel {

class Layer;
class UserDefaults;

class TransportController {
public:
    // Shows the total label as the time left (a negative time) instead of the duration.
    static constexpr std::string_view showRemainingTimeKey = "ShowRemainingTime";
    // The speed editor's range; a typed speed is held in it.
    static constexpr double minimumSpeed = 0.5;
    static constexpr double maximumSpeed = 2.0;

    explicit TransportController(UserDefaults& defaults);

    const std::vector<std::shared_ptr<Layer>>& layers() const { return layers_; }
    void setLayers(std::vector<std::shared_ptr<Layer>> layers) { layers_ = std::move(layers); }
    // None: no player is selected; seeks then go nowhere.
    void setPlayer(std::shared_ptr<TransportPlayer> player) { player_ = std::move(player); }
    // None: the preview plays nothing for the bar.
    void setMedia(std::shared_ptr<TransportMedia> media) { media_ = std::move(media); }

    TransportState state() const;

    void rewind();
    void setPlayDirection(LayerPlaybackDirection direction);
    // The selected layers, then the other base layers of the first selected slide layer's slide:
    // a slide's base layers start, stop and turn together.
    std::vector<std::shared_ptr<Layer>> transportTargetLayers() const;
    void seek(double seconds);
    void beginScrubbing();
    void endScrubbing();
    bool isScrubbing() const { return scrubbing_; }
    bool scrubInterruptedPlaying() const { return scrubInterruptedPlaying_; }
    // By whole frames of the first layer's media; the reached time is sought on every layer, then
    // `timeDidChange` runs.
    void stepFrame(long count);
    std::function<void()> timeDidChange;

    bool showsRemainingTime() const;
    void toggleRemainingTime();

    // Pop-up tags are the settings' raw values; any other tag writes the default.
    void applyAtEnd(int tag);
    void applyWhenHidden(int tag);
    // Held in the editor's range; a value that is no finite number is refused.
    void applySpeed(double speed);
    void applyVolume(double volume);
    // On the first layer: sets the in (out) point at the current media time, or clears it, and
    // seeks so that the picture stays where it was.
    void toggleInPoint();
    void toggleOutPoint();
    // The in/out control's segment: 0 the in point, 1 the out point, others nothing.
    void changeInOut(int segment);

private:
    Layer* firstLayer() const { return layers_.empty() ? nullptr : layers_.front().get(); }
    std::optional<MediaTiming> timing(const Layer& layer) const;
    void seekLayer(const Layer& layer, double seconds);
    void seekLayers(double seconds);
    // Pauses the player and freezes the preview, or lets both go again.
    void holdPlayback(bool hold);

    UserDefaults& defaults_;
    std::vector<std::shared_ptr<Layer>> layers_;
    std::shared_ptr<TransportPlayer> player_;
    std::shared_ptr<TransportMedia> media_;
    bool scrubbing_ = false;
    bool scrubInterruptedPlaying_ = false;
    // Frame-step completions that arrive after the controller has gone do nothing.
    std::shared_ptr<TransportController*> self_ = std::make_shared<TransportController*>(this);
};

} // namespace tandrel
