#pragma once
// The container's decoded still images: each image file a layer shows is read and decoded once,
// however many layers, slides and players show it, and kept while it is used. A still named by an
// http(s) URL that the container holds no copy of is read from its host into memory, and kept only
// while something holds it (a source that shows or prepares it): its host may serve another picture
// under the same address, so the first request after the last holder let go reads it anew, and
// every request while one holds it shares that one read.
//
//     auto& images = container->extension<ImageMediaCache>();
//     images.imageMedia(name, [source](auto media) { ... });
#include "media/decoding/ContainerMediaCache.h"

#include <QImage>

namespace tandrel {

// A decoded image, upright, in the renderer's pixel layout (renderedImageFormat). Immutable.
struct ImageMedia {
    QImage image;
};

class ImageMediaCache final : public ContainerMediaCache<ImageMedia> {
public:
    // Stills of the container's own files kept beyond their use: four 1920 × 1080 pictures (8 MB
    // each), so that going back a slide or two does not decode its still again, without a long
    // show's stills all staying in memory.
    static constexpr std::size_t costLimitBytes = 32u << 20;

    explicit ImageMediaCache(MediaContainer& container);

    // Main thread. Answers the image at once when it is at hand (calling the completion before the
    // return); otherwise the completion runs on the main thread once the image was decoded, or with
    // none when it cannot be. Posts "mediaContainerNewImageMediaAvailable" after each decoded image.
    std::shared_ptr<const ImageMedia> imageMedia(const MediaName& name,
                                                 MediaRequestGroup<ImageMedia>::Completion completion = {});
    // Why the name gives no image, once its decode failed: "the picture cannot be decoded: it is cut
    // short", "the picture cannot be read from its host: HTTP status 404" and the like.
    std::optional<std::string> failureReason(const MediaName& name) const {
        return group_.failureReason(name);
    }
};

} // namespace tandrel
