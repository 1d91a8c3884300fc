/*
 * Implements the layer's effective settings, its undoable edits and the road from media name to
 * playable asset. Each getter reads the state record and puts a default in place of a missing
 * field; a few also correct stored values. Setters register the restore of the old value through
 * the composition before writing the record with modifyNew. makeAsset goes through mediaURL, then
 * composeAsset, which starts a background probe of a video file and answers none until probeDidEnd
 * stores the outcome in probed_ and posts assetDidChangeNotification. unplayableLocation_ and
 * loadError_ carry a failure across these steps, and loadError_ changes only through setLoadError.
 */
#include "model/Layer.h"

#include "model/Composition.h"
#include "model/Slide.h"

#include <algorithm>
#include <filesystem>

namespace tandrel {

namespace {

// When a file was last written; none for a stream, or a file that cannot be read.
std::optional<std::filesystem::file_time_type> writeTime(const MediaResolver::Location& location) {
    const auto* file = std::get_if<std::filesystem::path>(&location);
    std::error_code error;
    // A stream gives no file, so no time is read; the error_code overload lets a missing file
    // answer none instead of throwing.
    const auto written =
        file ? std::filesystem::last_write_time(*file, error) : std::filesystem::file_time_type{};
    return file && !error ? std::optional(written) : std::nullopt;
}

} // namespace

Layer::Layer(std::string identifier, std::weak_ptr<Composition> composition, std::weak_ptr<Slide> slide,
             const LayerState& state, Writer writer)
    : StateObject(std::move(writer)), identifier_(std::move(identifier)),
      composition_(std::move(composition)), slide_(std::move(slide)) {
    // The record is read in first; a layer with a slide then forwards each state change of that
    // slide as a data change of its own, while an overlay layer observes nothing.
    readState(state);
    if (auto owner = slide_.lock())
        slideObserver_ =
            ScopedObserver(std::string(stateDidChangeNotification), owner.get(), [this](const Notification&) {
                NotificationCenter::defaultCenter().post(dataDidChangeNotification, this);
            });
}

void Layer::handleNewState() {
    // The base handling runs before observers are told, so they read the new state.
    StateObject::handleNewState();
    NotificationCenter::defaultCenter().post(dataDidChangeNotification, this);
}

LayerKind Layer::kind() const {
    return state().kind.value_or(LayerKind::blank);
}

std::string Layer::name() const {
    return state().name.value_or("");
}

LayerLayout Layer::layout() const {
    return state().layout.value_or(LayerLayout::fillSpace);
}

bool Layer::isVisible(const std::string& playerIdentifier) const {
    // A missing map and a player absent from it both mean hidden: with visibleOn {"A": true},
    // isVisible("B") is false.
    if (!state().visibleOn)
        return false;
    auto found = state().visibleOn->find(playerIdentifier);
    return found != state().visibleOn->end() && found->second;
}

LayerRect Layer::rectBox() const {
    return state().rectBox.value_or(LayerRect::defaultValue());
}

LayerPlane Layer::skewBox() const {
    return state().skewBox.value_or(LayerPlane::defaultValue());
}

std::optional<std::string> Layer::mediaFileName() const {
    const LayerKind effective = kind();
    // Stream layers also store media text, but it is not reported here.
    if (effective == LayerKind::videoFile || effective == LayerKind::imageFile)
        return state().media;
    return std::nullopt;
}

LayerPlaybackDirection Layer::play() const {
    return state().play.value_or(LayerPlaybackDirection::forward);
}

float Layer::rate() const {
    const float rate = state().rate.value_or(1.0f);
    // Only a negative rate is replaced: -0.5 reads as 1.0, while 0 stays 0.
    return rate < 0 ? 1.0f : rate;
}

float Layer::volume() const {
    // 1.4 reads as 1.0 and -0.2 as 0.0.
    return std::clamp(state().volume.value_or(1.0f), 0.0f, 1.0f);
}

LayerEnding Layer::end() const {
    const LayerEnding ending = state().end.value_or(LayerEnding::loop);
    // An overlay layer, or one whose slide no longer exists, has no next slide to go to.
    if (ending == LayerEnding::goNextSlide && slide_.expired())
        return LayerEnding::loop;
    return ending;
}

LayerHiding Layer::hide() const {
    return state().hide.value_or(LayerHiding::rewind);
}

bool Layer::proximityBlackout() const {
    return state().proximityBlackout.value_or(false);
}

bool Layer::keepStreamAlive() const {
    return state().keepStreamAlive.value_or(true);
}

Inheritable<FillMode> Layer::fillMode() const {
    return state().fillMode.value_or(Inheritable<FillMode>{});
}

int Layer::orientation() const {
    return intValue(applyingOrientationOptions(state().orient.value_or(OrientationOptions{})));
}

double Layer::alpha() const {
    return state().alpha.value_or(1.0);
}

LayerBlending Layer::blend() const {
    return state().blend.value_or(LayerBlending::normal);
}

LayerTransparency Layer::transparent() const {
    return state().transparent.value_or(LayerTransparency::normal);
}

BlurType Layer::blurType() const {
    return state().blurType.value_or(BlurType::no);
}

BlurBorder Layer::blurBorder() const {
    return state().blurBorder.value_or(BlurBorder::stretch);
}

double Layer::blurRadius() const {
    return state().blurRadius.value_or(0.0);
}

double Layer::temp() const {
    return state().temp.value_or(0.0);
}

double Layer::tint() const {
    return state().tint.value_or(0.0);
}

double Layer::saturation() const {
    return state().saturation.value_or(1.0);
}

double Layer::brightness() const {
    return state().brightness.value_or(0.0);
}

double Layer::contrast() const {
    return state().contrast.value_or(1.0);
}

double Layer::vibrance() const {
    return state().vibrance.value_or(0.0);
}

GammaCurve Layer::gamma() const {
    return state().gamma.value_or(GammaCurve::identity());
}

std::int64_t Layer::videoDelay() const {
    return state().videoDelay.value_or(0);
}

double Layer::inTimeTrim() const {
    return state().inTimeTrim.value_or(0.0);
}

double Layer::outTimeTrim() const {
    return state().outTimeTrim.value_or(0.0);
}

void Layer::setVisible(bool visible, const std::string& playerIdentifier) {
    if (auto owner = composition()) {
        std::optional<std::string> slideIdentifier;
        if (auto base = slide())
            slideIdentifier = base->identifier();
        // The old visibility is captured before modifyNew changes the record. Undo finds the layer
        // anew by slide and layer identifier in the composition it is given, rather than holding
        // this object. Without a composition, the change still applies but nothing is registered.
        owner->registerDocumentUndo(
            [slideIdentifier, layer = identifier_, playerIdentifier,
             old = isVisible(playerIdentifier)](Composition& composition, UndoManager&) {
                if (auto restored = composition.layer(slideIdentifier, layer))
                    restored->setVisible(old, playerIdentifier);
            });
    }
    modifyNew([&](LayerState& change) {
        // The first visibility set creates the map; insert_or_assign then overwrites any earlier
        // value for that player.
        if (!change.visibleOn)
            change.visibleOn.emplace();
        change.visibleOn->insert_or_assign(playerIdentifier, visible);
    });
}

void Layer::setRectBox(const LayerRect& box) {
    if (auto owner = composition()) {
        std::optional<std::string> slideIdentifier;
        if (auto base = slide())
            slideIdentifier = base->identifier();
        owner->registerDocumentUndo([slideIdentifier, layer = identifier_,
                                     old = state().rectBox](Composition& composition, UndoManager&) {
            if (auto restored = composition.layer(slideIdentifier, layer))
                restored->setRectBox(old.value_or(LayerRect::defaultValue()));
        });
    }
    modifyNew([&](LayerState& change) { change.rectBox = box; });
}

std::optional<MediaResolver::Location> Layer::mediaURL() {
    const LayerKind effective = kind();
    if (effective != LayerKind::videoFile && effective != LayerKind::videoStream &&
        effective != LayerKind::imageFile)
        return std::nullopt;
    auto owner = composition();
    // A missing media text, composition or store answers none and leaves the load error as it is.
    if (!state().media || !owner || !owner->mediaContainer())
        return std::nullopt;
    MediaResolver& container = *owner->mediaContainer();
    if (auto location = container.fetchMedia(*state().media, effective)) {
        // A place clears the error, except the place whose probe or decoding failed, so that
        // failure stays in view.
        if (location != unplayableLocation_)
            setLoadError(std::nullopt);
        return location;
    }
    // None while the media is still on its way: an earlier failure no longer holds then.
    setLoadError(container.loadError(*state().media, effective));
    return std::nullopt;
}

void Layer::setUndecodable(const MediaResolver::Location& location, std::string reason) {
    // Remembering the place makes mediaURL keep this error when it answers the same place again.
    unplayableLocation_ = location;
    setLoadError(MediaResolver::LoadError{std::move(reason)});
}

void Layer::fileDidArrive(const MediaResolver::Location& location) {
    // Only a file that failed before is affected: the place marked unplayable, or the last probe
    // of that place if it found no facts; any other arrival is ignored.
    const bool probeFailed = probed_ && probed_->location == location && !probed_->outcome.facts;
    if (unplayableLocation_ != location && !probeFailed)
        return;
    unplayableLocation_.reset();
    if (probeFailed)
        probed_.reset();
    setLoadError(std::nullopt);
}

void Layer::clearLoadError() {
    // A file that failed to be read is read again.
    if (probed_ && !probed_->outcome.facts)
        probed_.reset();
    setLoadError(std::nullopt);
}

void Layer::setLoadError(std::optional<MediaResolver::LoadError> error) {
    // An unchanged error, such as none replacing none, posts nothing.
    if (error == loadError_)
        return;
    loadError_ = std::move(error);
    NotificationCenter::defaultCenter().post(loadErrorDidChangeNotification, this);
}

std::shared_ptr<const VideoAsset> Layer::makeAsset() {
    const LayerKind effective = kind();
    // Image file layers have a place but no video asset.
    if (effective != LayerKind::videoFile && effective != LayerKind::videoStream)
        return nullptr;
    auto location = mediaURL();
    if (!location)
        return nullptr;
    // Where the window may not look, the file is taken as the store found it: its probe, on a
    // worker, tells whether it reads.
    if (const auto* file = std::get_if<std::filesystem::path>(&*location); file && mayLookAtFile()) {
        std::error_code error;
        // Stating is done only where the store allows it; a missing or non-regular file then
        // answers none without setting a load error here.
        if (!std::filesystem::is_regular_file(*file, error))
            return nullptr;
    }
    ComposeKey key{effective, inTimeTrim(), outTimeTrim(), std::move(*location)};
    // The key holds kind, both trims and place, so a changed trim makes a new asset while a
    // repeated request answers the same object.
    if (cachedAsset_ && cachedAssetKey_ == key)
        return cachedAsset_;
    auto asset = composeAsset(key);
    // None is not cached, so a call made while the probe runs asks again next time.
    if (asset) {
        cachedAssetKey_ = std::move(key);
        cachedAsset_ = asset;
    }
    return asset;
}

std::shared_ptr<const VideoAsset> Layer::composeAsset(const ComposeKey& key) {
    // Streams play as they come: they are never trimmed.
    if (key.kind != LayerKind::videoFile || !std::holds_alternative<std::filesystem::path>(key.location))
        return std::make_shared<const VideoAsset>(VideoAsset{.location = key.location});
    // A file that failed is read again once written anew; where the window may not look, once it
    // arrives anew (fileDidArrive) or its failure is forgotten.
    if (!probed_ || probed_->location != key.location ||
        (!probed_->outcome.facts && mayLookAtFile() && probed_->written != writeTime(key.location))) {
        startProbe(key.location);
        return nullptr;
    }
    const VideoProbeOutcome& outcome = probed_->outcome;
    // The failure is re-applied on every request, so a cleared error comes back while the same
    // failed probe stands.
    if (!outcome.facts) {
        unplayableLocation_ = key.location;
        setLoadError(MediaResolver::LoadError{outcome.failure});
        return nullptr;
    }
    unplayableLocation_.reset();
    return std::make_shared<const VideoAsset>(
        trimmedVideoAsset(key.location, *outcome.facts, key.trimTimeIn, key.trimTimeOut));
}

bool Layer::mayLookAtFile() {
    auto owner = composition();
    // Without a composition or a store, looking is allowed.
    return !owner || !owner->mediaContainer() || owner->mediaContainer()->looksAtFilesWhereAsked();
}

void Layer::startProbe(const MediaResolver::Location& location) {
    // A repeated request for the place already being probed starts nothing; another place replaces
    // probing_, so the earlier probe's result is later ignored.
    if (probing_ == location)
        return;
    probing_ = location;
    // Only path places reach here: composeAsset returns early for streams.
    probeVideoInBackground(
        std::get<std::filesystem::path>(location),
        [this, alive = std::weak_ptr(alive_), location,
         written = mayLookAtFile() ? writeTime(location) : std::nullopt](VideoProbeOutcome outcome) {
            // Once the layer is destroyed, alive_ is gone and the result is dropped without
            // touching this.
            if (alive.lock())
                probeDidEnd(location, written, std::move(outcome));
        });
}

void Layer::probeDidEnd(MediaResolver::Location location,
                        std::optional<std::filesystem::file_time_type> written, VideoProbeOutcome outcome) {
    // A probe of a file the layer no longer plays is of no use.
    if (probing_ != location)
        return;
    // Clearing probing_ makes awaitsAsset false before observers hear of the result.
    probing_.reset();
    if (!outcome.facts) {
        // Told now, not only when the asset is asked for again.
        unplayableLocation_ = location;
        setLoadError(MediaResolver::LoadError{outcome.failure});
    } else if (unplayableLocation_ == location) {
        // The file that failed before was replaced by one that reads.
        unplayableLocation_.reset();
        setLoadError(std::nullopt);
    }
    // Failures are stored too, so composeAsset does not start a new probe at once; it reads the
    // stored failure instead.
    probed_ = ProbedFile{std::move(location), written, std::move(outcome)};
    // Players then call makeAsset again and take up the asset or the error.
    NotificationCenter::defaultCenter().post(assetDidChangeNotification, this);
}

} // namespace tandrel
