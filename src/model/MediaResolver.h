#pragma once

// What the composition model asks of the media store its layers take their media from: the media
// container of the scene, or the shared container of compositions that belong to no scene. The
// media library implements it; the model only resolves media names to places and follows the
// clean-ups of the staging area, where stores keep their copies and downloads.

#include "model/records/LayerEnumerations.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tandrel {

class MediaResolver {
public:
    enum class CachePolicy { temporary, persistent };

    // Where media can be read: a local file, or the URL text of a stream.
    using Location = std::variant<std::filesystem::path, std::string>;

    // Why media could not be had; the description is what the operator reads.
    struct LoadError {
        std::string description;
        friend bool operator==(const LoadError&, const LoadError&) = default;
    };

    // Posted (without object, possibly on another thread) around a clean-up of the staging area.
    static constexpr std::string_view willCleanStagingAreaNotification = "mediaContainerWillCleanStagingArea";
    static constexpr std::string_view didCleanStagingAreaNotification = "mediaContainerDidCleanStagingArea";
    // Posted (without object, on the main thread) when media a store was making available became
    // available or failed (a download ended), or when its earlier answers no longer hold (the place
    // it fetches from changed): layers waiting for their media ask again.
    static constexpr std::string_view mediaAvailabilityDidChangeNotification =
        "mediaContainerMediaAvailabilityDidChange";

    virtual ~MediaResolver() = default;

    virtual CachePolicy cachePolicy() const = 0;

    // Where the media named `media` of a layer of `kind` can be read now. When it cannot yet, the
    // store starts making it available (a copy, a download) and answers none.
    virtual std::optional<Location> fetchMedia(const std::string& media, LayerKind kind) = 0;
    // The failure recorded for that media, when making it available failed.
    virtual std::optional<LoadError> loadError(const std::string& media, LayerKind kind) = 0;

    // The media `requester` will play, soonest first (the slide about to show, then the ones after
    // it); the first `nearCount` are near the current slide. Fetches follow that order, a fetch no
    // requester needs any more stops, and a full cache gives up only what none needs near its
    // current slide. An empty list withdraws the requester. Stores that fetch nothing ignore it.
    virtual void setNeededMedia(const void* requester, const std::vector<std::string>& media,
                                std::size_t nearCount) {
        (void)requester, (void)media, (void)nearCount;
    }

    // Whether the main thread may look at the files this store names (stat them). Not where the
    // store's own looks run on workers (the controller's window never waits on a volume): a layer
    // then takes a file as the store found it, and tells what its read on a worker finds.
    virtual bool looksAtFilesWhereAsked() const = 0;

    // The staging area is about to be cleaned: stop the downloads that write into it.
    virtual void cancelDownloads() = 0;
    // A new, empty store with this one's cache policy, which replaces it once the staging area has
    // been cleaned.
    virtual std::shared_ptr<MediaResolver> makeReplacement() const = 0;
};

} // namespace tandrel
