#include "media/MediaContainerResolver.h"

#include "model/foundation/Precondition.h"

namespace tandrel {

static_assert(MediaResolver::mediaAvailabilityDidChangeNotification ==
              MediaContainer::mediaAvailabilityDidChangeNotification);

MediaContainerResolver::MediaContainerResolver(std::shared_ptr<MediaContainer> container)
    : container_(std::move(container)) {
    TANDREL_PRECONDITION(container_, "a media resolver needs a container");
}

MediaResolver::CachePolicy MediaContainerResolver::cachePolicy() const {
    return container_->cachePolicy() == MediaContainer::CachePolicy::persistent ? CachePolicy::persistent
                                                                                : CachePolicy::temporary;
}

std::optional<MediaLoadResult> MediaContainerResolver::immediateResult(const std::string& media,
                                                                       LayerKind kind) {
    // A download's completion runs later, on the main queue, after this call has returned: it
    // writes into storage it shares with the call, not into the call's frame.
    auto answer = std::make_shared<std::optional<MediaLoadResult>>();
    container_->fetchMedia(media, kind, [answer](const MediaLoadResult& result) { *answer = result; });
    return std::move(*answer);
}

std::optional<MediaResolver::Location> MediaContainerResolver::fetchMedia(const std::string& media,
                                                                          LayerKind kind) {
    auto result = immediateResult(media, kind);
    if (!result || !result->url())
        return std::nullopt;
    return *result->url();
}

std::optional<MediaResolver::LoadError> MediaContainerResolver::loadError(const std::string& media,
                                                                          LayerKind kind) {
    auto result = immediateResult(media, kind);
    if (!result || !result->error())
        return std::nullopt;
    return resolverLoadError(*result->error());
}

void MediaContainerResolver::cancelDownloads() {
    container_->cancelDownloads();
}

std::shared_ptr<MediaResolver> MediaContainerResolver::makeReplacement() const {
    return std::make_shared<MediaContainerResolver>(MediaContainer::makeCopy(*container_));
}

MediaResolver::LoadError resolverLoadError(const MediaLoadError& error) {
    std::string description = error.errorDescription();
    if (auto reason = error.failureReason())
        description += " (" + *reason + ")";
    return {std::move(description)};
}

} // namespace tandrel
