#pragma once

// Keeps the media files a scene's layers use. Each container has a staging directory of its own
// under the application's staging area, and may be bound to a saved scene package's "Media" folder.
// Layers refer to media by MediaName; the container maps names to files, imports and names new
// files, copies its media into a package, and turns a layer's media into a file or stream URL
// (downloading from the controller what this player lacks).
//
// Containers are shared (std::shared_ptr); observers, downloads and other files' caches keep only
// weak references. All on the main thread, except url(), which the media server's request threads
// also call, and copyMedia(), which the document calls on its writing thread with a copy of the
// live container.

#include "media/FailureRetries.h"
#include "media/MediaLoadError.h"
#include "media/MediaName.h"
#include "model/foundation/ScopedObserver.h"
#include "model/records/LayerEnumerations.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_set>
#include <variant>
#include <vector>

namespace tandrel {

// Where a layer's media can be read: a local file, or the URL text of a stream.
using MediaURL = std::variant<std::filesystem::path, std::string>;

// The outcome of resolving a layer's media: a location (none for a stream name that is not a URL),
// or why there is none.
struct MediaLoadResult {
    std::variant<std::optional<MediaURL>, MediaLoadError> outcome;

    static MediaLoadResult success(std::optional<MediaURL> url) { return {std::move(url)}; }
    static MediaLoadResult failure(MediaLoadError error) { return {std::move(error)}; }
    bool succeeded() const { return outcome.index() == 0; }
    const std::optional<MediaURL>* url() const { return std::get_if<0>(&outcome); }
    const MediaLoadError* error() const { return std::get_if<1>(&outcome); }
    friend bool operator==(const MediaLoadResult&, const MediaLoadResult&) = default;
};

class MediaDownloads;

class MediaContainer : public std::enable_shared_from_this<MediaContainer> {
    struct Private {};

public:
    enum class CachePolicy { temporary = 0, persistent = 1 };

    // Posted with the container as object when its media directory or staging directory changes.
    static constexpr std::string_view directoryDidChangeNotification = "mediaContainerDirectoryDidChange";
    static constexpr std::string_view newThumbnailsAvailableNotification =
        "mediaContainerNewThumbnailsAvailable";
    static constexpr std::string_view newImageMediaAvailableNotification =
        "mediaContainerNewImageMediaAvailable";
    // Posted without object around a clean-up of the staging area.
    static constexpr std::string_view willCleanStagingAreaNotification = "mediaContainerWillCleanStagingArea";
    static constexpr std::string_view didCleanStagingAreaNotification = "mediaContainerDidCleanStagingArea";
    // Posted without object when a download ends (either way) and when the remote media base
    // changes: what layers wait for may now be had, or has failed.
    static constexpr std::string_view mediaAvailabilityDidChangeNotification =
        "mediaContainerMediaAvailabilityDidChange";
    // Posted with the container as object each time a file arrives in it anew (a download stored
    // it, an import copied it): whatever failed with an earlier file of that name is tried again.
    // arrivedFile() names the file while the notification is delivered.
    static constexpr std::string_view fileDidArriveNotification = "mediaContainerFileDidArrive";
    const std::optional<std::filesystem::path>& arrivedFile() const { return arrivedFile_; }

    // The folder of a scene package that holds its media.
    static constexpr std::string_view packageMediaFolderName = "Media";
    static std::filesystem::path packageMediaFolder(const std::filesystem::path& package);

    // Extensions of the files derived from a media file (its thumbnail and video preview), which
    // travel with it: "clip~K.mov" has "clip~K.thumb.png" and "clip~K.thumb.mov".
    static const std::vector<std::string>& derivedExtensions();

    // A container without media directory: a new scene's (temporary) or the shared one's.
    static std::shared_ptr<MediaContainer> make(CachePolicy policy);
    // A container bound to a package's media folder, as read from disk or just saved.
    static std::shared_ptr<MediaContainer> make(std::filesystem::path mediaDirectory, CachePolicy policy);
    // Shares the other container's policy and folders; its caches and loading records start empty.
    static std::shared_ptr<MediaContainer> makeCopy(const MediaContainer& other);
    // The container of compositions that belong to no scene (persistent), kept for the process.
    static const std::shared_ptr<MediaContainer>& shared();

    MediaContainer(Private, CachePolicy policy, std::optional<std::filesystem::path> mediaDirectory,
                   std::filesystem::path stagingDirectory);
    ~MediaContainer();
    MediaContainer(const MediaContainer&) = delete;
    MediaContainer& operator=(const MediaContainer&) = delete;

    CachePolicy cachePolicy() const { return cachePolicy_; }
    // None without one. As set, without a look at the disk (the window's thread asks): whatever
    // reads the folder (url(), the listings and copies here, the media server) refuses it while it
    // is a symbolic link, which is never read.
    std::optional<std::filesystem::path> mediaDirectoryURL() const;
    std::filesystem::path stagingDirectoryURL() const;

    // --- Storage ---

    // The folders as they are set now, read without a look at the disk: what a worker looks in.
    struct Folders {
        std::optional<std::filesystem::path> media;
        std::filesystem::path staging;
    };
    Folders folders() const;

    // The file of a media name: its staged copy when there is one, else the media directory's file
    // (present or not) when the container has a media directory, else the staging path. A URL name
    // ("scheme://...") stands for its cached copy. None for a name that is not one safe file name.
    // Safe from any thread; it looks at the disk, so the window's thread asks fetchMedia instead.
    std::optional<std::filesystem::path> url(const MediaName& name) const;
    static std::optional<std::filesystem::path> url(const MediaName& name, const Folders& folders);
    // That file when it is there (a look at the disk), else none.
    static std::optional<std::filesystem::path> existingFile(const std::string& name, const Folders& folders);

    // Throws std::filesystem::filesystem_error.
    void createStagingDirectory() const;
    // Copies a file (or folder) into the staging directory and returns its name there; the same
    // unchanged file imported again keeps its name and its one staged copy. `sourceURL`: the URL the
    // file was fetched from, which then names it. Throws std::filesystem::filesystem_error.
    MediaName importFile(const std::filesystem::path& file, const std::optional<std::string>& sourceURL = {});
    // Any thread (the imports' worker, as the staging area may lie on a share that stops
    // answering): moves `copy`, a whole copy of an imported file made in the staging area
    // (MediaImports), into `staging` as `name`, and whether it was moved; a file already staged
    // under the name serves, and the copy is deleted. Throws std::filesystem::filesystem_error.
    static bool moveImportedCopy(const std::filesystem::path& copy, const MediaName& name,
                                 const std::filesystem::path& staging);
    // Main thread: an import staged `name` at `file`: what failed with it before is tried again.
    void importDidArrive(const MediaName& name, const std::filesystem::path& file);
    // The name an import gives: from the source URL when given; else from the file's name and its
    // key (its size and dates when `useFileKey` and they can be read, else a random one).
    MediaName mediaName(const std::filesystem::path& file, const std::optional<std::string>& sourceURL,
                        bool useFileKey) const;
    // The same in the folders given, on any thread: it reads the file's size and dates.
    static MediaName mediaName(const std::filesystem::path& file, const std::optional<std::string>& sourceURL,
                               bool useFileKey, const Folders& folders);

    // Entry names of the staging and media directories (derived files included), no order.
    std::vector<MediaName> stagedMediaNames() const;
    // Entry names of the media directory; empty without one.
    std::vector<MediaName> mediaDirectoryNames() const;

    // Binds the container to another media directory (the package was saved elsewhere) and starts
    // a new, empty staging directory; the old one stays on disk until its document deletes it
    // (formerStagingDirectoriesNoneReads) or closes.
    void setMediaDirectoryURL(const std::filesystem::path& mediaDirectory);
    // The staging directories this temporary container left behind when it was rebound that no other
    // container reads (a save's snapshot): to delete (removeFolders) once their files the document
    // may still need were staged anew (stageFilesLeftBehind). One still read waits for a later call
    // or the close. Main thread.
    std::vector<std::filesystem::path> formerStagingDirectoriesNoneReads() const;
    // Where a live container may hold now the file it had staged at `file` before it was rebound and
    // that staging directory went (what was copied from a show before its first save is still
    // found after it), the likeliest first; none when no container staged it there. Main thread:
    // the places are named, not looked at.
    static std::vector<std::filesystem::path> placesLeftBehindAt(const std::filesystem::path& file);

    // Copies the media (all staged names, or only those in `only`) and their derived files into
    // `destination`, sharing file data where the file system allows (hard links or reflinks), and
    // returns a container bound to it. Files already there are an error; symbolic links are not
    // copied. A file of `earlierCopy` (the folder a save replaces) or of the media directory known
    // to hold the same bytes as the container's file (knownSameBytes), on the destination's volume,
    // is linked in its place: a save beside a package copies only what it lacks or what changed,
    // though the staging area lies on another volume.
    // Throws std::filesystem::filesystem_error.
    std::shared_ptr<MediaContainer>
    copyMedia(const std::filesystem::path& destination,
              const std::optional<std::unordered_set<MediaName>>& only = {},
              const std::optional<std::filesystem::path>& earlierCopy = {}) const;

    // Copies the media directory's files that are not staged yet into the staging directory, so
    // that the package is only read. Throws std::filesystem::filesystem_error.
    void stageMediaDirectory();

    // Deletes a temporary container's staging directory and those it left behind (the document
    // closed).
    void removeStagingDirectory();
    // The same in two steps, the deletion where the caller chooses: the folders to delete (none for
    // a persistent container), forgotten by the container (main thread), then their deletion (any
    // thread).
    std::vector<std::filesystem::path> takeStagingDirectories();
    static void removeFolders(const std::vector<std::filesystem::path>& folders);

    // Whether the staging directory holds media (not derived files) that its media directory lacks:
    // what an open, unsaved document would lose.
    bool holdsUnsavedMedia() const;

    // Deletes the "Media-" folders of the staging area, the persistent cache only when asked (else
    // it is trimmed to free disk space). The staging directories of live containers that hold
    // unsaved media are kept. With `notify`, posts the will/did notifications around it. Runs the
    // steps below one after another where it is called; StagingAreaCleaner runs them on a worker.
    static void cleanStagingArea(bool notify, bool includingPersistentCache);
    // The clean's steps. Main thread: posts the will notification; with the persistent cache, files
    // are fetched no more (fetchMedia answers nothing and records nothing) until the clean ends.
    // Returns the names of the staging directories it keeps (their containers' unsaved media).
    static std::set<std::string> beginCleaningStagingArea(bool includingPersistentCache);
    // Any thread: renames each folder the clean deletes, all but `kept`, to a name no container
    // uses, deleting in place what cannot be renamed, and returns the folders set aside.
    static std::vector<std::filesystem::path> setStagingAreaAside(bool includingPersistentCache,
                                                                  const std::set<std::string>& kept);
    // Main thread: fetches go on, into new folders, and the did notification is posted.
    static void endCleaningStagingArea(bool includingPersistentCache);
    // Any thread: deletes the folders set aside; without the persistent cache, then trims it.
    static void removeSetAside(const std::vector<std::filesystem::path>& folders,
                               bool includingPersistentCache);
    // Files are fetched no more until the release, as during a clean; the last release, when a
    // fetch was refused meanwhile, posts the did notification, so that the players ask again. Main
    // thread.
    static void holdFetches();
    static void releaseFetches();
    // Whether a clean or a hold holds fetches now. Main thread.
    static bool fetchesHeld();
    // Trims the persistent cache when its volume runs short of space.
    static void makeFreeSpace();

    // Empties every cache and the loading records; files stay.
    void resetCaches();
    // Stops the running downloads; their completions are never called and nothing is recorded.
    void cancelDownloads();
    // At the program's end, before the main queue and the application object go: stops the
    // downloads and decoding of every live container and waits for their threads, so that none
    // runs on while the process's static objects are destroyed (the shared container, held by one,
    // goes only then).
    static void endAllWork();

    // --- Loading ---

    // Base URL of the controller's media folder, to which media names are relative; none while the
    // controller's address is unknown.
    std::optional<std::string> remoteMediaBaseURL() const { return remoteMediaBaseURL_; }
    void updateRemoteMediaBaseURL();

    // Resolves a layer's media. Streams resolve to their URL; files to the local file when the
    // container holds it. A file it does not hold is downloaded from the controller (or from its
    // own URL) when a source is known: the completion then runs on the main queue when the download
    // ends. Otherwise the completion runs before fetchMedia returns, save while a clean holds
    // fetches (fetchesHeld): a file is then neither answered nor fetched.
    void fetchMedia(const std::string& name, LayerKind kind,
                    std::function<void(const MediaLoadResult&)> completion);
    // The media `requester` will play, soonest first, the first `nearCount` near its current slide:
    // downloads take their turns in that order, a download that no requester lists any more stops,
    // and when the volume is short of room for a download, the persistent cache deletes the files
    // needed later than it (those no requester lists first). A clip that found no room is fetched
    // again once the media near the current slide change. An empty list withdraws the requester.
    void setNeededMedia(const void* requester, const std::vector<std::string>& media, std::size_t nearCount);

    // Whether `name` waits for room rather than failing: it found none, or gave way, while not needed
    // near the current slide. It is then neither failed nor fetched (fetchMedia answers nothing)
    // until the show comes nearer.
    bool waitsForRoom(const std::string& name) const;

    // Where the file of `name` was last found, without a look at the disk: its fetch's outcome, else
    // the answer of its look while the fetch goes on from it (MediaFileLooks); none when no file was
    // found or nothing is known yet.
    std::optional<std::filesystem::path> knownFile(const std::string& name) const;

    // The recorded outcome for a name; none when nothing is recorded yet (fetching is then started).
    std::optional<MediaLoadResult> loadMedia(const std::string& name, LayerKind kind);

    // --- Extensions ---

    // Parts of the container that other files of this library add (image, AV and thumbnail caches).
    // Each is made on first use with the container, lives as long as it, and is told when the
    // caches are reset and when a file for a name that failed before becomes available.
    class Extension {
    public:
        virtual ~Extension() = default;
        virtual void resetCaches() = 0;
        virtual void forgetFailure(const MediaName& name) = 0;
        // Stops its work and waits for it (see endAllWork).
        virtual void endWork() = 0;
    };
    // Main thread only. T is constructible from MediaContainer&.
    template <class T> T& extension() {
        auto found = extensions_.find(typeid(T));
        if (found == extensions_.end())
            found = extensions_.emplace(typeid(T), std::make_unique<T>(*this)).first;
        return static_cast<T&>(*found->second);
    }

private:
    static std::shared_ptr<MediaContainer> start(std::shared_ptr<MediaContainer> container);
    static std::filesystem::path newStagingDirectory(CachePolicy policy);
    // Runs `action` on this container, while it exists, whenever `name` is posted by anyone.
    ScopedObserver observeWhileAlive(std::string_view name, void (MediaContainer::*action)());
    void observeRemoteMediaBase();
    void observeStagingAreaCleaning();
    // `folder` unless it is a symbolic link (logged): a look at the disk.
    static std::optional<std::filesystem::path>
    readableMediaDirectory(const std::optional<std::filesystem::path>& folder);
    // The media directory when it may be read: a look at the disk.
    std::optional<std::filesystem::path> readableMediaDirectory() const {
        return readableMediaDirectory(folders().media);
    }
    void setFolders(std::optional<std::filesystem::path> mediaDirectory,
                    std::filesystem::path stagingDirectory);
    void forgetFailure(const MediaName& name);
    // What the file looks found (MediaFileLooks) no longer holds: looked for again.
    void lookAgain();
    // Tells the observers that a new file arrived at `file` (its failures forgotten first).
    void fileDidArrive(const std::filesystem::path& file);
    void endWork();
    // Only a persistent cache gives up files: a temporary one holds what the operator imported.
    void installRoomMaker();
    // The key a name's download runs under: the local file name.
    static std::string downloadKey(const std::string& name);
    // A fetch found fetches held.
    static void noteFetchRefused();
    void deliver(const std::string& name, const MediaLoadResult& result,
                 const std::function<void(const MediaLoadResult&)>& completion, bool record);
    // `name`'s next failure pauses the shortest again, in its downloads' own tries too.
    void forgetRetries(const std::string& name);
    // Forgets the failure recorded for `name` (its pause is over), so that whoever needs it asks
    // again; a clip refused room while not needed near the current slide waits for the show instead.
    void retryFailure(const std::string& name);
    // Its source was heard from anew, or another of its files came: every failure to download is
    // forgotten at once, and the failing downloads try again now. The server's final answers (a
    // 404) keep their pauses: its speaking again says nothing of them. Nor are a volume's failures
    // the source's.
    void retryAllFailures();

    // The outcome recorded for a name, unless it is a file that no longer exists.
    const MediaLoadResult* recordedResult(const std::string& name);

    const CachePolicy cachePolicy_;
    mutable std::mutex foldersMutex_; // url() reads the folders on request threads
    std::optional<std::filesystem::path> mediaDirectoryURL_;
    std::filesystem::path stagingDirectoryURL_;
    // The staging directories of earlier bindings, removed again at the close (main thread).
    std::vector<std::filesystem::path> formerStagingDirectories_;
    ScopedObserver stagingAreaWillCleanObserver_;
    ScopedObserver stagingAreaDidCleanObserver_;
    std::map<std::type_index, std::unique_ptr<Extension>> extensions_;
    ScopedObserver remoteMediaBaseObserver_;
    ScopedObserver remoteTandrelSourceObserver_;
    ScopedObserver controllerHeardAnewObserver_;
    std::optional<std::string> remoteMediaBaseURL_;
    std::optional<std::filesystem::path> arrivedFile_;
    std::map<std::string, MediaLoadResult> downloadResults_;
    FailureRetries failureRetries_{[this](const std::string& name) { retryFailure(name); }};
    struct NeededMedia {
        std::vector<std::string> names; // soonest first
        std::vector<std::string> keys;  // their download keys
        std::size_t nearCount = 0;
    };
    std::map<const void*, NeededMedia> neededMedia_;
    // A clip that found no room is fetched again once the slides near the current one change: the
    // show has moved on, and what it needs later or no more can give way.
    void forgetRoomFailuresWhenNearChanges(const NeededMedia& before, const std::vector<std::string>& media,
                                           std::size_t nearCount);
    // How soon the show needs each cached file: shared with the downloads' workers, whose room is
    // made from what is needed later.
    struct CacheRanks;
    std::shared_ptr<CacheRanks> cacheRanks_;
    // Whether the file of `name` was deleted to make room since the near slides last changed, and
    // is not near the current slide now.
    bool gaveWay(const std::string& name) const;
    // Whether a requester needs `name` near its current slide.
    bool isNear(const std::string& name) const;
    std::unique_ptr<MediaDownloads> downloads_;
};

} // namespace tandrel
