#pragma once
// Small preview images of the container's media for the layer and slide lists: made once per media
// file (from the image, or from a frame in the middle of the video) and saved beside it in the
// staging directory as "<name>.thumb.png", so later sessions read the PNG instead of the media.
//
//     container->extension<ThumbnailCache>().thumbnail(name, LayerKind::videoFile, completion);
#include "media/decoding/ContainerMediaCache.h"
#include "model/records/LayerEnumerations.h"

#include <QImage>

#include <filesystem>
#include <optional>

namespace tandrel {

struct Thumbnail {
    QImage image; // at most 200 pixels on its longer side, upright, renderedImageFormat
    std::optional<std::filesystem::path> videoPath; // a saved video preview beside it, when there is one
};

class ThumbnailCache final : public ContainerMediaCache<Thumbnail> {
public:
    static constexpr int maximumSide = 200;
    static constexpr std::size_t costLimitBytes = 64u << 20;

    explicit ThumbnailCache(MediaContainer& container);

    // Main thread. As ImageMediaCache::imageMedia; only video and image files have thumbnails.
    // Posts "mediaContainerNewThumbnailsAvailable" after each thumbnail made or loaded.
    std::shared_ptr<const Thumbnail> thumbnail(const MediaName& name, LayerKind kind,
                                               MediaRequestGroup<Thumbnail>::Completion completion = {});
};

// The thumbnail image of a media file of the given kind, made from the media itself.
std::optional<QImage> makeThumbnailImage(const std::filesystem::path& media, LayerKind kind,
                                         const std::atomic<bool>* abandoned = nullptr);

} // namespace tandrel
