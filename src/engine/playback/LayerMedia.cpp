/*
 * Turns a layer into what playback needs from its media: a frame source chosen by the layer's
 * kind, queue items, row thumbnails, and checks on whether the media file is pending, gone or
 * failed. Video sources come from a process-wide factory that defaults to the queue player, and
 * live inputs come from the composition's shared sources. Stills load asynchronously through the
 * media container's image cache. Each request holds only a weak handle to its source and a lookup
 * that finds the layer again, so a source or layer dropped in the meantime is skipped. A failure
 * the cache does not keep is asked again after growing pauses while the source lives.
 */
#include "engine/playback/LayerMedia.h"

#include "engine/FrameSourceBlank.h"
#include "engine/FrameSourceImage.h"
#include "engine/playback/FrameSourceAVQueue.h"
#include "engine/playback/QImageRecipe.h"
#include "engine/playback/SharedFrameSource.h"
#include "media/FailureRetries.h"
#include "media/MediaContainerSource.h"
#include "media/RemoteMediaBase.h"
#include "media/decoding/ImageMediaCache.h"
#include "media/decoding/ThumbnailCache.h"
#include "model/Composition.h"
#include "model/Layer.h"
#include "model/Slide.h"
#include "model/foundation/MainQueue.h"

#include <filesystem>

namespace tandrel {

namespace {

VideoSourceFactory queuePlayer() {
    return [](VideoQueueSource::Item first) { return FrameSourceAVQueue::make(std::move(first)); };
}

VideoSourceFactory& videoFactory() {
    // Made on first use and replaced through setVideoSourceFactory; every video layer's source is
    // built through this one slot.
    static VideoSourceFactory factory = queuePlayer();
    return factory;
}

LiveSourceFactory& liveFactory() {
    // Starts out empty, and only setLiveSourceFactory fills it.
    static LiveSourceFactory factory;
    return factory;
}

// The media container behind the layer's composition; none without one.
std::shared_ptr<MediaContainer> container(const Layer& layer) {
    auto composition = layer.composition();
    if (!composition)
        return nullptr;
    // Only a MediaContainerSource exposes a container, so any other kind of media container yields
    // none.
    auto* source = dynamic_cast<MediaContainerSource*>(composition->mediaContainer().get());
    return source ? source->container() : nullptr;
}

// A source that shows `request`'s image once the container delivers it (at once when cached).
template <class Request> std::shared_ptr<FrameSource> imageSource(Request request) {
    auto source = std::make_shared<FrameSourceImage>();
    // The completion holds a weak pointer, so a load that finishes after the source is gone does
    // nothing. A null value still reaches imageDidLoad, as a failed load with no recipe.
    request([weak = std::weak_ptr<FrameSourceImage>(source)](const auto& value) {
        if (auto alive = weak.lock())
            alive->imageDidLoad(value ? imageRecipe(value->image) : std::nullopt, value);
    });
    return source;
}

// The layer of `layer`'s composition, slide and identifier, while it is there.
std::function<std::shared_ptr<Layer>()> finder(const Layer& layer) {
    auto slide = layer.slide();
    return
        [composition = std::weak_ptr(layer.composition()),
         slide = slide ? std::optional(slide->identifier()) : std::nullopt, identifier = layer.identifier()] {
            auto owner = composition.lock();
            return owner ? owner->layer(slide, identifier) : nullptr;
        };
}

// A still layer's image, asked of its container. A still its host did not give may come when
// asked again (a failure that is not kept): while the source lives, its slide on screen or about
// to be, it is asked again after a pause that doubles up to the longest the settings allow. The
// layer's failure is told, and forgotten once the still comes.
struct StillRequest {
    std::weak_ptr<MediaContainer> images;
    MediaName name;
    MediaResolver::Location location;
    std::function<std::shared_ptr<Layer>()> layer;

    void ask(const std::weak_ptr<FrameSourceImage>& source, int failures) const {
        // A container already gone ends the request and any further retries.
        auto container = images.lock();
        if (!container)
            return;
        // The request is copied into the completion, so it outlives the caller's temporary
        // StillRequest.
        container->extension<ImageMediaCache>().imageMedia(
            name, [request = *this, source, failures](const std::shared_ptr<const ImageMedia>& value) {
                request.answered(source, failures, value);
            });
    }

    void answered(const std::weak_ptr<FrameSourceImage>& source, int failures,
                  const std::shared_ptr<const ImageMedia>& value) const {
        auto container = images.lock();
        // The layer is told of the outcome even when the source has been dropped. A failure is
        // reported only while the container is still there to give its reason.
        if (auto shown = layer()) {
            if (value)
                shown->fileDidArrive(location);
            else if (container)
                shown->setUndecodable(location,
                                      container->extension<ImageMediaCache>().failureReason(name).value_or(
                                          "the picture cannot be decoded"));
        }
        // A dead source stops the chain here, so no retry is scheduled for a still nobody shows.
        auto alive = source.lock();
        if (!alive)
            return;
        alive->imageDidLoad(value ? imageRecipe(value->image) : std::nullopt, value);
        // A retry follows only a failure the cache does not keep, and only while the container
        // lives.
        if (value || !container || container->extension<ImageMediaCache>().requests().keepsFailure(name))
            return;
        // The pause grows with the failure count and is capped by the remote media settings.
        // Holding the timer in the source ties the pending retry to the source's lifetime.
        const Seconds pause(FailureRetries::pause(failures, currentRemoteMediaSettings().longestRetryPause));
        alive->holdRetry(mainQueue().scheduleTimer(
            pause, [request = *this, source, failures] { request.ask(source, failures + 1); }));
    }
};

std::shared_ptr<FrameSource> sharedInput(const Layer& layer, const std::optional<MediaKey>& key) {
    auto composition = layer.composition();
    // A layer without a composition or a key gets no source.
    if (!composition || !key)
        return nullptr;
    return SharedFrameSource::user(*composition, *key);
}

} // namespace

void LayerMedia::setVideoSourceFactory(VideoSourceFactory factory) {
    // An empty factory falls back to the queue player, so the video slot is never left empty.
    videoFactory() = factory ? std::move(factory) : queuePlayer();
}

void LayerMedia::setLiveSourceFactory(LiveSourceFactory factory) {
    liveFactory() = std::move(factory);
}

const LiveSourceFactory& LayerMedia::liveSourceFactory() {
    return liveFactory();
}

std::optional<MediaKey> LayerMedia::mediaKey(const Layer& layer) {
    return mediaKeyForLayer(layer.kind(), layer.media(), layer.inTimeTrim(), layer.outTimeTrim());
}

bool LayerMedia::awaitsMedia(Layer& layer) {
    const LayerKind kind = layer.kind();
    if (kind != LayerKind::videoFile && kind != LayerKind::imageFile)
        return false;
    auto composition = layer.composition();
    if (!layer.media() || !composition || !composition->mediaContainer())
        return false;
    // Without a resolved location, the file is still coming unless loading has already failed.
    // Only a video also waits on its asset's facts; an image with a location is never awaited.
    if (!layer.mediaURL())
        return !layer.loadError();
    // A video file's facts are read before it can play.
    return kind == LayerKind::videoFile && !layer.makeAsset() && layer.awaitsAsset();
}

bool LayerMedia::stillOnItsWay(Layer& layer) {
    if (layer.kind() != LayerKind::imageFile || !layer.media())
        return false;
    auto images = container(layer);
    auto location = images ? layer.mediaURL() : std::nullopt;
    // A string location marks a still read from another host. A local path never counts, even
    // while its request runs.
    return location && std::holds_alternative<std::string>(*location) &&
           images->extension<ImageMediaCache>().requests().isInProgress(MediaName{*layer.media()});
}

bool LayerMedia::fileGone(Layer& layer) {
    const LayerKind kind = layer.kind();
    // Only file layers that name media but have no location count. Blank, live and stream layers
    // never do.
    return (kind == LayerKind::videoFile || kind == LayerKind::imageFile) && layer.media() &&
           !layer.mediaURL();
}

bool LayerMedia::failedOn(const FrameSource& source, Layer& layer, const MediaResolver::Location& location) {
    if (const auto* video = dynamic_cast<const FrameSourceAVQueue*>(&source))
        return video->failedOn(location);
    const auto* image = dynamic_cast<const FrameSourceImage*>(&source);
    // A still failure counts only when the layer still resolves to the same location. Any other
    // source kind never counts as failed.
    return image && image->failed() && layer.mediaURL() == location;
}

std::shared_ptr<FrameSource> LayerMedia::makeFrameSource(Layer& layer) {
    switch (layer.kind()) {
    case LayerKind::videoFile:
    case LayerKind::videoStream: {
        auto asset = layer.makeAsset();
        if (!asset)
            return nullptr;
        auto source = videoFactory()(std::move(asset));
        // The installed factory may return none, so prerolling is asked only of a real source.
        if (source)
            source->setWantsPrerolling(true);
        return source;
    }
    case LayerKind::videoNDI:
    case LayerKind::videoCapture:
        return sharedInput(layer, mediaKey(layer));
    case LayerKind::imageFile: {
        // A file must be at hand; a still of another host is read from there (a URL location).
        auto location = layer.mediaURL();
        auto images = container(layer);
        if (!location || !images)
            return nullptr;
        std::error_code error;
        // A local path must exist. A filesystem error is treated the same as a missing file, and
        // no source is made.
        if (auto* path = std::get_if<std::filesystem::path>(&*location);
            path && !std::filesystem::exists(*path, error))
            return nullptr;
        // A file at hand that does not decode is the layer's load failure, so that it is reported.
        auto source = std::make_shared<FrameSourceImage>();
        // The first ask starts with zero failures, so the first retry uses the shortest pause.
        StillRequest{images, MediaName{*layer.media()}, *location, finder(layer)}.ask(source, 0);
        return source;
    }
    case LayerKind::blank:
        return std::make_shared<FrameSourceBlank>();
    case LayerKind::info:
        // Info layers all share one blank source, while each blank layer gets its own new one.
        return FrameSourceBlank::shared();
    }
    return nullptr;
}

VideoQueueSource::Item LayerMedia::makePlayerItem(Layer& layer) {
    return layer.makeAsset();
}

std::shared_ptr<FrameSource> LayerMedia::thumbnailSource(Layer& layer) {
    const LayerKind kind = layer.kind();
    switch (kind) {
    case LayerKind::videoFile:
    case LayerKind::imageFile: {
        auto thumbnails = container(layer);
        if (!thumbnails || !layer.media())
            return nullptr;
        MediaName name{*layer.media()};
        // The request runs at once inside imageSource, so capturing the cache and the name by
        // reference is bounded by this call.
        return imageSource([&](auto completion) {
            thumbnails->extension<ThumbnailCache>().thumbnail(name, kind, std::move(completion));
        });
    }
    case LayerKind::videoNDI:
        // A missing media name still builds a key, so a live layer always asks its composition for
        // a shared input.
        return sharedInput(layer, MediaKey(MediaKey::VideoNDI{layer.media().value_or(""), true}));
    case LayerKind::videoCapture:
        return sharedInput(layer, MediaKey(MediaKey::VideoCapture{layer.media().value_or("")}));
    case LayerKind::blank:
        return std::make_shared<FrameSourceBlank>();
    case LayerKind::videoStream:
    case LayerKind::info:
        return nullptr;
    }
    return nullptr;
}

} // namespace tandrel
