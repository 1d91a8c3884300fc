#include "media/decoding/ImageMediaCache.h"

#include "media/HTTPFetch.h"
#include "media/MediaNaming.h"
#include "media/RemoteMediaBase.h"
#include "media/decoding/ImageDecoding.h"

#include <QUrl>

#include <filesystem>
#include <sstream>

namespace tandrel {

namespace {

// A still named by the URL of another host is read from there each time it is decoded, never
// copied to disk; a larger file than any still the renderer can show is refused.
constexpr std::size_t maximumRemoteImageBytes = std::size_t(256) << 20;

DecodedStill readRemoteImage(const std::string& url, double timeout, const std::atomic<bool>& cancelled) {
    std::ostringstream body;
    if (fetchHTTP(url, body, {.timeout = timeout, .maximumBytes = maximumRemoteImageBytes}, cancelled))
        return StillRefusal::unreadable;
    const std::string bytes = std::move(body).str();
    return decodeImageData(QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())), &cancelled,
                           QUrl(QString::fromStdString(url)).fileName().toStdString());
}

// What tells one host from another: its scheme, name and port.
std::string hostOf(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url));
    return (parsed.scheme() + "://" + parsed.host().toLower() + ":" +
            QString::number(parsed.port(parsed.scheme() == "https" ? 443 : 80)))
        .toStdString();
}

} // namespace

ImageMediaCache::ImageMediaCache(MediaContainer& container)
    : ContainerMediaCache(container, "imageMedia", costLimitBytes,
                          MediaContainer::newImageMediaAvailableNotification) {}

std::shared_ptr<const ImageMedia>
ImageMediaCache::imageMedia(const MediaName& name, MediaRequestGroup<ImageMedia>::Completion completion) {
    const bool remote = isMediaURL(name.rawValue) && isFetchableURL(name.rawValue);
    return group_.request(
        name, std::move(completion),
        [&] {
            auto file = container_.url(name);
            std::optional<std::string> url;
            if (remote)
                url = name.rawValue;
            const double timeout = currentRemoteMediaSettings().fileTransferTimeout;
            return [file, remote = url, timeout](const MediaRequestGroup<ImageMedia>::Deliver& deliver,
                                                 const std::atomic<bool>& cancelled) {
                std::error_code error;
                DecodedStill image = StillRefusal::unreadable;
                if (file && (!remote || std::filesystem::exists(*file, error)))
                    image = decodeImageFile(*file, &cancelled);
                else if (remote)
                    image = readRemoteImage(*remote, timeout < 1 ? 1e9 : timeout, cancelled);
                if (image)
                    deliver(std::make_shared<const ImageMedia>(ImageMedia{*image}));
                else
                    deliver.refuse(stillRefusalDescription(*image.refusal()));
            };
        },
        remote ? hostOf(name.rawValue) : std::string());
}

} // namespace tandrel
