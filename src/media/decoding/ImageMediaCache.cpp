#include "media/decoding/ImageMediaCache.h"

#include "media/HTTPFetch.h"
#include "media/MediaFileLooks.h"
#include "media/MediaNaming.h"
#include "media/RemoteMediaBase.h"
#include "media/decoding/ImageDecoding.h"

#include <QUrl>

#include <filesystem>

namespace tandrel {

namespace {

// A still named by the URL of another host is read from there each time it is decoded, never
// copied to disk; a larger file than any still the renderer can show is refused.
constexpr std::size_t maximumRemoteImageBytes = std::size_t(256) << 20;

using Group = MediaRequestGroup<ImageMedia>;

void handOver(const DecodedStill& image, const Group::Deliver& deliver) {
    if (image)
        deliver(std::make_shared<const ImageMedia>(ImageMedia{*image}));
    else
        deliver.refuse(stillRefusalDescription(*image.refusal()));
}

} // namespace

ImageMediaCache::ImageMediaCache(MediaContainer& container)
    : ContainerMediaCache(container, "imageMedia", costLimitBytes,
                          MediaContainer::newImageMediaAvailableNotification) {}

std::shared_ptr<const ImageMedia>
ImageMediaCache::imageMedia(const MediaName& name, MediaRequestGroup<ImageMedia>::Completion completion) {
    // Another host's still is read from its cached copy when there is one, else from its host; the
    // file of any other name is looked for on the worker. Where the window may not look, the copy
    // is the one its fetch's look found (none known yet: its host).
    const bool fromHost = isMediaURL(name.rawValue) && isFetchableURL(name.rawValue);
    std::optional<std::filesystem::path> cached;
    if (fromHost && MediaFileLooks::onWorkers()) {
        cached = container_.knownFile(name.rawValue);
    } else if (fromHost) {
        std::error_code error;
        cached = container_.url(name);
        if (cached && !std::filesystem::exists(*cached, error))
            cached.reset();
    }
    if (fromHost && !cached) {
        const RemoteMediaSettings settings = currentRemoteMediaSettings();
        const double timeout = settings.fileTransferTimeout;
        return group_.request(
            name, std::move(completion),
            [&]() -> Group::WorkOnDownload {
                return [fileName = QUrl(QString::fromStdString(name.rawValue)).fileName().toStdString()](
                           const Group::Deliver& deliver, const std::atomic<bool>& cancelled,
                           const std::optional<MediaLoadError>& failed, const std::string& body) {
                    // The host may give the still when it is asked for again: its failure is not kept.
                    if (failed) {
                        deliver.refuseForNow("the picture cannot be read from its host: " +
                                             failed->failureReason().value_or(failed->errorDescription()));
                        return;
                    }
                    handOver(decodeImageData(QByteArray::fromRawData(body.data(), qsizetype(body.size())),
                                             &cancelled, fileName),
                             deliver);
                };
            },
            Group::Download{
                name.rawValue,
                {.timeout = timeout < 1 ? 1e9 : timeout,
                 .slowestAverage = HTTPFetchLimits::SlowestAverage{settings.remoteStillPatience,
                                                                   settings.remoteStillSlowestRate},
                 .maximumBytes = maximumRemoteImageBytes}});
    }
    return group_.request(name, std::move(completion), [&]() -> Group::Work {
        return [cached, name, folders = container_.folders()](const Group::Deliver& deliver,
                                                              const std::atomic<bool>& cancelled) {
            const auto file = cached ? cached : MediaContainer::url(name, folders);
            handOver(file ? decodeImageFile(*file, &cancelled) : DecodedStill(StillRefusal::unreadable),
                     deliver);
        };
    });
}

} // namespace tandrel
