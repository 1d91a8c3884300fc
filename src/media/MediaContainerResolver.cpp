#include "media/MediaContainerResolver.h"

#include "media/MediaFileLooks.h"
#include "media/MediaName.h"
#include "media/MediaNaming.h"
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
    if (result->error()->kind == MediaLoadError::Kind::noURL && isSafeFileName(media) && !isMediaURL(media))
        return missingFileError(media);
    return resolverLoadError(*result->error());
}

// A plain file name fails this way only when the file is neither held nor to be had from a
// controller; the kind's own text speaks of URLs, which tells the operator nothing.
MediaResolver::LoadError MediaContainerResolver::missingFileError(const std::string& media) const {
    const std::string file = "The media file “" + media + "”";
    if (container_->mediaDirectoryURL())
        return {file + " is missing from the show's Media folder."};
    return {file + " is not here, and no media server is known to fetch it from."};
}

bool MediaContainerResolver::looksAtFilesWhereAsked() const {
    return !MediaFileLooks::onWorkers();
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
