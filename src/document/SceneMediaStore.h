#pragma once
// The scene's media store as the show model sees it, over the document's media container. The
// scene and its compositions keep this one object for the life of the document; reading a package
// puts a new container behind it. Main thread only.
#include "media/MediaContainer.h"
#include "model/MediaResolver.h"

#include <memory>

namespace tandrel {

class SceneMediaStore final : public MediaResolver, public std::enable_shared_from_this<SceneMediaStore> {
public:
    explicit SceneMediaStore(std::shared_ptr<MediaContainer> container);

    const std::shared_ptr<MediaContainer>& container() const { return container_; }
    void setContainer(std::shared_ptr<MediaContainer> container);

    // MediaResolver
    CachePolicy cachePolicy() const override;
    std::optional<Location> fetchMedia(const std::string& media, LayerKind kind) override;
    std::optional<LoadError> loadError(const std::string& media, LayerKind kind) override;
    // The container stops its downloads and empties its caches itself around a clean-up.
    void cancelDownloads() override {}
    // The store stays bound to the document's folders after a clean-up: the same store.
    std::shared_ptr<MediaResolver> makeReplacement() const override;

private:
    std::shared_ptr<MediaContainer> container_;
};

} // namespace tandrel
