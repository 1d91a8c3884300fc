#pragma once
// The show model's media store over a media container: layers ask it where their media can be
// read, and compositions have it stop downloads and replace it around a clean-up of the staging
// area. Main thread only, like the container.
#include "media/MediaContainerSource.h"
#include "model/MediaResolver.h"

#include <memory>

namespace tandrel {

class MediaContainerResolver final : public MediaResolver, public MediaContainerSource {
public:
    explicit MediaContainerResolver(std::shared_ptr<MediaContainer> container);

    const std::shared_ptr<MediaContainer>& container() const override { return container_; }

    CachePolicy cachePolicy() const override;
    std::optional<Location> fetchMedia(const std::string& media, LayerKind kind) override;
    // Also a failure the container does not record (media that cannot be fetched), so the layer
    // shows why its media is missing.
    std::optional<LoadError> loadError(const std::string& media, LayerKind kind) override;
    void setNeededMedia(const void* requester, const std::vector<std::string>& media,
                        std::size_t nearCount) override {
        container_->setNeededMedia(requester, media, nearCount);
    }
    bool looksAtFilesWhereAsked() const override;
    void cancelDownloads() override;
    // Over a new container with this one's policy and folders: the package's media and the staged
    // media the clean-up spared (an unsaved document's) stay reachable; caches and records start
    // empty.
    std::shared_ptr<MediaResolver> makeReplacement() const override;

private:
    // The container's answer when it comes before fetchMedia returns; none while a download runs.
    std::optional<MediaLoadResult> immediateResult(const std::string& media, LayerKind kind);
    // What the operator reads for a file that is not held and cannot be fetched: which file, and
    // where it was looked for.
    LoadError missingFileError(const std::string& media) const;

    std::shared_ptr<MediaContainer> container_;
};

// What the operator reads of a media failure: its description, with the reason underneath.
MediaResolver::LoadError resolverLoadError(const MediaLoadError& error);

} // namespace tandrel
