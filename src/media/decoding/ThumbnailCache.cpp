/*
 * Finds or makes the thumbnails this cache hands out. The two public entry points differ only in
 * how the worker finds the media file, and request builds the worker's job around that finder. The
 * job locates the media, prefers a PNG saved earlier in the staging directory, and otherwise
 * decodes a still or a video frame. It delivers the result first and then writes the PNG for later
 * requests.
 */
#include "media/decoding/ThumbnailCache.h"

#include "media/MediaNaming.h"
#include "media/decoding/ImageDecoding.h"
#include "media/decoding/QtPath.h"
#include "media/decoding/VideoThumbnail.h"
#include "model/foundation/Topic.h"

#include <QSaveFile>

namespace tandrel {

namespace fs = std::filesystem;

namespace {

std::shared_ptr<const Thumbnail> savedThumbnail(const fs::path& png, const fs::path& videoPreview) {
    auto image = decodeImageFile(png);
    if (!image)
        return nullptr;
    std::error_code error;
    std::optional<fs::path> video;
    // An error while checking for the preview counts as no preview, and the thumbnail is still
    // served from the PNG.
    if (fs::exists(videoPreview, error))
        video = videoPreview;
    return std::make_shared<const Thumbnail>(Thumbnail{*image, video});
}

void save(const QImage& image, const fs::path& png) {
    std::error_code error;
    // The staging directory must exist before the first save; if creating it fails, the failure is
    // logged and nothing is written.
    fs::create_directories(png.parent_path(), error);
    if (error) {
        logTopic(Topic::mediaContainer, "Failed to save thumbnail:", error.message());
        return;
    }
    QSaveFile file(qtPath(png)); // written beside and renamed: readers never see half a PNG
    // The steps stop at the first failure, and a file that was never committed leaves no new PNG
    // behind.
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit())
        logTopic(Topic::mediaContainer, "Failed to save thumbnail:", file.errorString().toStdString());
}

} // namespace

ThumbnailCache::ThumbnailCache(MediaContainer& container)
    : ContainerMediaCache(container, "thumbnails", costLimitBytes,
                          MediaContainer::newThumbnailsAvailableNotification) {}

std::shared_ptr<const Thumbnail>
ThumbnailCache::thumbnail(const MediaName& name, LayerKind kind,
                          MediaRequestGroup<Thumbnail>::Completion completion) {
    // Looked for on the worker: the window's thread never looks at a volume.
    return request(name, kind, std::move(completion),
                   [name, folders = container_.folders()] { return MediaContainer::url(name, folders); });
}

std::shared_ptr<const Thumbnail>
ThumbnailCache::thumbnailOfSource(const MediaName& name, const fs::path& source, LayerKind kind,
                                  MediaRequestGroup<Thumbnail>::Completion completion) {
    // The source path is used as given and never looked up among the container's folders, so a
    // thumbnail can be made before an import copies the file.
    return request(name, kind, std::move(completion), [source] { return std::optional(source); });
}

std::shared_ptr<const Thumbnail> ThumbnailCache::request(const MediaName& name, LayerKind kind,
                                                         MediaRequestGroup<Thumbnail>::Completion completion,
                                                         std::function<std::optional<fs::path>()> media) {
    return group_.request(name, std::move(completion), [&] {
        // The derived files lie in the staging directory, wherever the media itself is found.
        const fs::path staging = container_.stagingDirectoryURL();
        std::optional<fs::path> png, videoPreview;
        // A name that is not safe as a file name gets no staging paths, and its job then ends
        // without delivering.
        if (name.isSafeFileName()) {
            png = staging / derivedFileName(name.rawValue, "thumb.png");
            videoPreview = staging / derivedFileName(name.rawValue, "thumb.mov");
        }
        return [file = std::move(media), png, videoPreview, kind](
                   const MediaRequestGroup<Thumbnail>::Deliver& deliver, const std::atomic<bool>& cancelled) {
            // The media is located before the saved PNG is tried, so when the media can no longer
            // be found nothing is delivered, even if its PNG remains. videoPreview is set exactly
            // when png is.
            const std::optional<fs::path> media = png ? file() : std::nullopt;
            if (!media)
                return;
            if (auto saved = savedThumbnail(*png, *videoPreview)) {
                deliver(saved);
                return;
            }
            std::optional<QImage> image;
            if (kind == LayerKind::imageFile) {
                // A still's refusal is kept with its reason: an import waiting on it tells the operator.
                DecodedStill still = imageFileThumbnail(*media, maximumSide, &cancelled);
                // A still given up while waiting for decode memory is not refused; the request was
                // cancelled, so the job just ends.
                if (!still && still.refusal() != StillRefusal::abandoned)
                    deliver.refuse(stillRefusalDescription(*still.refusal()));
                if (still)
                    image = std::move(*still);
            } else if (kind == LayerKind::videoFile) {
                // Any other kind leaves image empty, and the job ends without delivering.
                image = videoFileThumbnail(*media, maximumSide);
            }
            if (!image)
                return;
            deliver(std::make_shared<const Thumbnail>(Thumbnail{*image, std::nullopt}));
            // After the delivery: requesters need not wait for the disk. Work told to stop writes
            // nothing, as its staging folder may be going.
            if (!cancelled)
                save(*image, *png);
        };
    });
}

} // namespace tandrel
