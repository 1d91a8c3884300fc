#pragma once

// One visual layer of a composition: a base layer of a slide (each player shows one of its slide's
// base layers) or an overlay layer of the composition (shown above every slide on the players it
// is visible on). A state object over LayerState: it answers the effective value of each setting
// (the record stores no defaults), takes part in the change road (an edit climbs through its
// writer into its slide's or composition's record), and turns its media into a place and a
// trimmed video asset for the playback engine (the facts of a video file are read off the main
// thread, so a slow file holds nothing up). Main thread only.

#include "model/MediaResolver.h"
#include "model/VideoAsset.h"
#include "model/foundation/ScopedObserver.h"
#include "model/foundation/StateObject.h"
#include "model/records/LayerState.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tandrel {

class Composition;
class Slide;

class Layer final : public StateObject<LayerState> {
public:
    // Posted with the layer as object after every change it handles, and whenever its slide
    // announces a change of its own (a new base-layer selection reaches the layer's observers).
    static constexpr std::string_view dataDidChangeNotification = "layerDataDidChange";
    // Posted with the layer as object when its load error appears, changes or goes away, so that
    // whatever shows it can follow without asking again.
    static constexpr std::string_view loadErrorDidChangeNotification = "layerLoadErrorDidChange";
    // Posted with the layer as object once the facts of its video file have been read, or have
    // failed to be, so that whatever plays the layer can take up its asset.
    static constexpr std::string_view assetDidChangeNotification = "layerAssetDidChange";

    // Made by its slide (a base layer) or its composition (an overlay layer, without slide), which
    // passes the writer that takes the layer's changes into its own record. `state` is taken in as
    // a read state.
    Layer(std::string identifier, std::weak_ptr<Composition> composition, std::weak_ptr<Slide> slide,
          const LayerState& state, Writer writer);

    const std::string& identifier() const { return identifier_; }
    std::shared_ptr<Composition> composition() const { return composition_.lock(); }
    // None for an overlay layer.
    std::shared_ptr<Slide> slide() const { return slide_.lock(); }

    // --- Effective settings ---
    LayerKind kind() const;
    std::string name() const;
    LayerLayout layout() const;
    bool isVisible(const std::string& playerIdentifier) const;
    LayerRect rectBox() const;
    LayerPlane skewBox() const;
    const std::optional<std::string>& media() const { return state().media; }
    // The media text of a file layer (video or image file); none for other kinds.
    std::optional<std::string> mediaFileName() const;
    bool loop() const { return end() == LayerEnding::loop; }
    LayerPlaybackDirection play() const;
    // A negative rate reads as 1.
    float rate() const;
    // Clamped to 0...1.
    float volume() const;
    // Going to the next slide is looping for a layer without slide.
    LayerEnding end() const;
    LayerHiding hide() const;
    bool proximityBlackout() const;
    bool keepStreamAlive() const;
    Inheritable<FillMode> fillMode() const;
    // The image orientation (1 to 8) the layer's mirror and rotation options give.
    int orientation() const;
    double alpha() const;
    LayerBlending blend() const;
    LayerTransparency transparent() const;
    BlurType blurType() const;
    BlurBorder blurBorder() const;
    double blurRadius() const;
    double temp() const;
    double tint() const;
    double saturation() const;
    double brightness() const;
    double contrast() const;
    double vibrance() const;
    GammaCurve gamma() const;
    std::int64_t videoDelay() const;
    double inTimeTrim() const;
    double outTimeTrim() const;

    // Shows or hides the layer on one player, registering the restore of the old value with the
    // scene document's undo manager when there is one.
    void setVisible(bool visible, const std::string& playerIdentifier);
    // Moves the layer's box, registering the restore of the old box the same way.
    void setRectBox(const LayerRect& box);

    // --- Media ---

    // Where the media of a video file, video stream or image file layer can be read now; none
    // otherwise, or while the composition's media store is still making it available. A failure the
    // store recorded becomes the layer's load error; a place clears it.
    std::optional<MediaResolver::Location> mediaURL();
    const std::optional<MediaResolver::LoadError>& loadError() const { return loadError_; }
    // Forgets the load error, so that the next request for the media tries again.
    void clearLoadError();
    // The media at `location` cannot be decoded: the load error says why while the layer plays it.
    void setUndecodable(const MediaResolver::Location& location, std::string reason);
    // A new file arrived at `location` (its store fetched it anew): what failed with the file before
    // it no longer holds, and the new one is read again.
    void fileDidArrive(const MediaResolver::Location& location);

    // The asset of a video file (trimmed) or video stream layer whose media is available; none
    // otherwise, and for a file that is missing or cannot be read as video (its load error then
    // says why). A file's facts are read once, in the background: until they arrive (announced
    // by assetDidChangeNotification) there is none either, and awaitsAsset() holds. The last asset
    // is kept while the media and trims stay the same, so repeated requests answer the same object.
    std::shared_ptr<const VideoAsset> makeAsset();
    // The facts of the file the layer's asset needs are still being read.
    bool awaitsAsset() const { return probing_.has_value(); }

protected:
    void handleNewState() override;

private:
    struct ComposeKey {
        LayerKind kind;
        double trimTimeIn;
        double trimTimeOut;
        MediaResolver::Location location;
        friend bool operator==(const ComposeKey&, const ComposeKey&) = default;
    };

    struct ProbedFile {
        MediaResolver::Location location;
        // When the file read had last been written; none when there was none to read. A file that
        // failed is read again once written since (fetched again after it gave way on a full cache).
        std::optional<std::filesystem::file_time_type> written;
        VideoProbeOutcome outcome;
    };

    std::shared_ptr<const VideoAsset> composeAsset(const ComposeKey& key);
    // Whether this thread may look at the layer's file (its store says).
    bool mayLookAtFile();
    void startProbe(const MediaResolver::Location& location);
    void probeDidEnd(MediaResolver::Location location, std::optional<std::filesystem::file_time_type> written,
                     VideoProbeOutcome outcome);
    void setLoadError(std::optional<MediaResolver::LoadError> error);

    const std::string identifier_;
    const std::weak_ptr<Composition> composition_;
    const std::weak_ptr<Slide> slide_;
    ScopedObserver slideObserver_;
    std::optional<MediaResolver::LoadError> loadError_;
    std::optional<ComposeKey> cachedAssetKey_;
    // The file whose probe failed last: asking for its place again keeps that failure.
    std::optional<MediaResolver::Location> unplayableLocation_;
    std::shared_ptr<const VideoAsset> cachedAsset_;
    // The file whose facts are being read, and the last file read: trims change without a new read.
    std::optional<MediaResolver::Location> probing_;
    std::optional<ProbedFile> probed_;
    // Lets a probe that ends after the layer is gone find it gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tandrel
