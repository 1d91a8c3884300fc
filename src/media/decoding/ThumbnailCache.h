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
#include <functional>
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
    // The same for `source`, a file not in the container yet that an import will name `name`, so
    // that whether a still decodes is learnt off the main thread before it is copied, and its rows
    // find the thumbnail made. A still that gives no picture fails with the reason its decode gave
    // (requests().failureReason(name)), a failure the name's import forgets.
    std::shared_ptr<const Thumbnail> thumbnailOfSource(const MediaName& name,
                                                       const std::filesystem::path& source, LayerKind kind,
                                                       MediaRequestGroup<Thumbnail>::Completion completion);

private:
    std::shared_ptr<const Thumbnail>
    request(const MediaName& name, LayerKind kind, MediaRequestGroup<Thumbnail>::Completion completion,
            std::function<std::optional<std::filesystem::path>()> media); // called on the worker
};

} // namespace tandrel
