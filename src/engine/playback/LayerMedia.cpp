#include "engine/playback/LayerMedia.h"

#include "engine/FrameSourceBlank.h"
#include "engine/FrameSourceImage.h"
#include "engine/playback/FrameSourceAVQueue.h"
#include "engine/playback/QImageRecipe.h"
#include "engine/playback/SharedFrameSource.h"
#include "media/MediaContainerSource.h"
#include "media/decoding/ImageMediaCache.h"
#include "media/decoding/ThumbnailCache.h"
#include "model/Composition.h"
#include "model/Layer.h"
#include "model/Slide.h"

#include <filesystem>

namespace tandrel {

namespace {

VideoSourceFactory queuePlayer() {
    return [](VideoQueueSource::Item first) { return FrameSourceAVQueue::make(std::move(first)); };
}

VideoSourceFactory& videoFactory() {
    static VideoSourceFactory factory = queuePlayer();
    return factory;
}

LiveSourceFactory& liveFactory() {
    static LiveSourceFactory factory;
    return factory;
}

// The media container behind the layer's composition; none without one.
std::shared_ptr<MediaContainer> container(const Layer& layer) {
    auto composition = layer.composition();
    if (!composition)
        return nullptr;
    auto* source = dynamic_cast<MediaContainerSource*>(composition->mediaContainer().get());
    return source ? source->container() : nullptr;
}

// A source that shows `request`'s image once the container delivers it (at once when cached).
// `failed` runs when the image cannot be had.
template <class Request>
std::shared_ptr<FrameSource> imageSource(Request request, std::function<void()> failed = {}) {
    auto source = std::make_shared<FrameSourceImage>();
    request([weak = std::weak_ptr<FrameSourceImage>(source), failed](const auto& value) {
        if (!value && failed)
            failed();
        if (auto alive = weak.lock())
            alive->imageDidLoad(value ? imageRecipe(value->image) : std::nullopt);
    });
    return source;
}

std::shared_ptr<FrameSource> sharedInput(const Layer& layer, const std::optional<MediaKey>& key) {
    auto composition = layer.composition();
    if (!composition || !key)
        return nullptr;
    return SharedFrameSource::user(*composition, *key);
}

} // namespace

void LayerMedia::setVideoSourceFactory(VideoSourceFactory factory) {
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
    if (!layer.mediaURL())
        return !layer.loadError();
    // A video file's facts are read before it can play.
    return kind == LayerKind::videoFile && !layer.makeAsset() && layer.awaitsAsset();
}

bool LayerMedia::fileGone(Layer& layer) {
    const LayerKind kind = layer.kind();
    return (kind == LayerKind::videoFile || kind == LayerKind::imageFile) && layer.media() &&
           !layer.mediaURL();
}

bool LayerMedia::failedOn(const FrameSource& source, Layer& layer, const MediaResolver::Location& location) {
    if (const auto* video = dynamic_cast<const FrameSourceAVQueue*>(&source))
        return video->failedOn(location);
    const auto* image = dynamic_cast<const FrameSourceImage*>(&source);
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
        if (auto* path = std::get_if<std::filesystem::path>(&*location);
            path && !std::filesystem::exists(*path, error))
            return nullptr;
        MediaName name{*layer.media()};
        // A file at hand that does not decode is the layer's load failure, so that it is reported.
        auto slide = layer.slide();
        auto undecodable = [composition = std::weak_ptr(layer.composition()),
                            slide = slide ? std::optional(slide->identifier()) : std::nullopt,
                            identifier = layer.identifier(), at = *location, name,
                            images = std::weak_ptr(images)] {
            auto owner = composition.lock();
            auto failed = owner ? owner->layer(slide, identifier) : nullptr;
            if (!failed)
                return;
            auto container = images.lock();
            const auto reason =
                container ? container->extension<ImageMediaCache>().failureReason(name) : std::nullopt;
            failed->setUndecodable(at, reason.value_or("the picture cannot be decoded"));
        };
        return imageSource(
            [&](auto completion) {
                images->extension<ImageMediaCache>().imageMedia(name, std::move(completion));
            },
            std::move(undecodable));
    }
    case LayerKind::blank:
        return std::make_shared<FrameSourceBlank>();
    case LayerKind::info:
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
        return imageSource([&](auto completion) {
            thumbnails->extension<ThumbnailCache>().thumbnail(name, kind, std::move(completion));
        });
    }
    case LayerKind::videoNDI:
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
