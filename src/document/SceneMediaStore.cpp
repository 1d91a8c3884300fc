#include "document/SceneMediaStore.h"

namespace tandrel {

SceneMediaStore::SceneMediaStore(std::shared_ptr<MediaContainer> container) : container_(std::move(container)) {}

void SceneMediaStore::setContainer(std::shared_ptr<MediaContainer> container) {
    container_ = std::move(container);
}

MediaResolver::CachePolicy SceneMediaStore::cachePolicy() const {
    return container_->cachePolicy() == MediaContainer::CachePolicy::persistent ? CachePolicy::persistent
                                                                                : CachePolicy::temporary;
}

std::optional<MediaResolver::Location> SceneMediaStore::fetchMedia(const std::string& media, LayerKind kind) {
    // A download answers later, after this call has returned: the answer goes into shared storage.
    auto answer = std::make_shared<std::optional<MediaLoadResult>>();
    container_->fetchMedia(media, kind, [answer](const MediaLoadResult& result) { *answer = result; });
    if (!*answer || !(*answer)->url()) return std::nullopt;
    return *(*answer)->url();
}

std::optional<MediaResolver::LoadError> SceneMediaStore::loadError(const std::string& media, LayerKind kind) {
    auto recorded = container_->loadMedia(media, kind);
    if (!recorded || !recorded->error()) return std::nullopt;
    return LoadError{recorded->error()->errorDescription()};
}

std::shared_ptr<MediaResolver> SceneMediaStore::makeReplacement() const {
    return std::const_pointer_cast<SceneMediaStore>(shared_from_this());
}

} // namespace tandrel
