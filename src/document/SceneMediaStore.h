#pragma once
// The scene's media store as the show model sees it, over the document's media container. The
// scene and its compositions keep this one object for the life of the document, so they always
// resolve through the container the document has now: reading a package puts a new container
// behind it, and saving under a new name rebinds that container. The media server follows it to
// each new container. Main thread only.
#include "media/MediaContainerResolver.h"
#include "media/MediaContainerSource.h"

#include <memory>

namespace tandrel {

class SceneMediaStore final : public MediaResolver,
                              public MediaContainerSource,
                              public std::enable_shared_from_this<SceneMediaStore> {
public:
    explicit SceneMediaStore(std::shared_ptr<MediaContainer> container);

    const std::shared_ptr<MediaContainer>& container() const override { return resolver_->container(); }
    // Posts MediaContainerSource's change notification when the container really changes.
    void setContainer(std::shared_ptr<MediaContainer> container);

    // MediaResolver, answered by the current container.
    CachePolicy cachePolicy() const override { return resolver_->cachePolicy(); }
    std::optional<Location> fetchMedia(const std::string& media, LayerKind kind) override;
    std::optional<LoadError> loadError(const std::string& media, LayerKind kind) override;
    void setNeededMedia(const void* requester, const std::vector<std::string>& media,
                        std::size_t nearCount) override {
        resolver_->setNeededMedia(requester, media, nearCount);
    }
    bool looksAtFilesWhereAsked() const override { return resolver_->looksAtFilesWhereAsked(); }
    void cancelDownloads() override { resolver_->cancelDownloads(); }
    // The same store: after a clean-up of the staging area the compositions keep following the
    // document's container (a copy would miss a later rebinding to a new package).
    std::shared_ptr<MediaResolver> makeReplacement() const override;

private:
    std::unique_ptr<MediaContainerResolver> resolver_;
};

} // namespace tandrel
