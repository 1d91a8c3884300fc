/*
 * Keeps a MediaContainerResolver over the current container and forwards each resolver call to it;
 * setContainer swaps that resolver and posts a notification, and makeReplacement returns this
 * object itself.
 */
#include "document/SceneMediaStore.h"

#include "model/foundation/NotificationCenter.h"

namespace tandrel {

SceneMediaStore::SceneMediaStore(std::shared_ptr<MediaContainer> container)
    : resolver_(std::make_unique<MediaContainerResolver>(std::move(container))) {}

void SceneMediaStore::setContainer(std::shared_ptr<MediaContainer> container) {
    // The same container keeps the resolver and its state, and no notification goes out.
    if (container == resolver_->container())
        return;
    resolver_ = std::make_unique<MediaContainerResolver>(std::move(container));
    NotificationCenter::defaultCenter().post(containerDidChangeNotification, this);
}

std::optional<MediaResolver::Location> SceneMediaStore::fetchMedia(const std::string& media, LayerKind kind) {
    return resolver_->fetchMedia(media, kind);
}

std::optional<MediaResolver::LoadError> SceneMediaStore::loadError(const std::string& media, LayerKind kind) {
    return resolver_->loadError(media, kind);
}

std::shared_ptr<MediaResolver> SceneMediaStore::makeReplacement() const {
    // Requires the store to be owned by a shared_ptr; the cast drops the const that the method
    // adds.
    return std::const_pointer_cast<SceneMediaStore>(shared_from_this());
}

} // namespace tandrel
