#include "media/decoding/ImageMediaCache.h"

#include "media/decoding/ImageDecoding.h"

namespace tandrel {

ImageMediaCache::ImageMediaCache(MediaContainer& container)
    : ContainerMediaCache(container, "imageMedia", costLimitBytes,
                          MediaContainer::newImageMediaAvailableNotification) {}

std::shared_ptr<const ImageMedia>
ImageMediaCache::imageMedia(const MediaName& name, MediaRequestGroup<ImageMedia>::Completion completion) {
    return group_.request(name, std::move(completion), [&] {
        auto file = container_.url(name);
        return [file](const MediaRequestGroup<ImageMedia>::Deliver& deliver) {
            if (!file)
                return;
            if (auto image = decodeImageFile(*file))
                deliver(std::make_shared<const ImageMedia>(ImageMedia{*image}));
        };
    });
}

} // namespace tandrel
