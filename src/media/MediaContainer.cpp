/*
 * Maps media names to files, looking first in a container's staging directory under the shared
 * staging area and then in its document's media folder, and moves files between the two on import,
 * save and staging. Each container is made through make or makeCopy, which call start, so that it
 * observes staging-area cleans and enters a process-wide list of live weak pointers. That list
 * lets cleans spare unsaved media, lets placesLeftBehindAt search former staging directories, and
 * lets endAllWork reach every container. A clean posts will-clean and did-clean notifications, and
 * each container resets its caches and downloads on both. Folders are renamed aside first and
 * deleted afterwards. A main-thread counter holds fetches during a clean that includes the
 * persistent cache.
 */
#include "media/MediaContainer.h"
#include "media/MediaFileLooks.h"

#include "media/FileCloning.h"
#include "media/FreeSpaceEviction.h"
#include "media/MediaDownloads.h"
#include "media/MediaImports.h"
#include "media/MediaNaming.h"
#include "media/StagingArea.h"
#include "media/StagingAreaNames.h"
#include "model/foundation/Identifiers.h"
#include "model/foundation/NotificationCenter.h"
#include "model/foundation/Topic.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tandrel {

namespace fs = std::filesystem;

namespace {

// The names this run gave out in the staging area.
std::mutex namesOfThisRunMutex;
// Only grows. setEarlierRunsAside spares these names, so it removes only staging folders left by
// earlier runs.
std::set<std::string> namesOfThisRun;

// Every container alive, so that a clean-up can spare the media of unsaved documents.
std::mutex liveContainersMutex;
// Weak pointers, so the list never keeps a container alive; expired entries are pruned on each
// registration.
std::vector<std::weak_ptr<MediaContainer>> liveContainers;

void registerLiveContainer(const std::shared_ptr<MediaContainer>& container) {
    std::lock_guard lock(liveContainersMutex);
    std::erase_if(liveContainers, [](const std::weak_ptr<MediaContainer>& entry) { return entry.expired(); });
    liveContainers.push_back(container);
}

// Each entry is locked into a shared_ptr under the mutex, so callers can use the containers after
// the lock is released. A caller may then hold the last reference.
std::vector<std::shared_ptr<MediaContainer>> containersAlive() {
    std::vector<std::shared_ptr<MediaContainer>> containers;
    std::lock_guard lock(liveContainersMutex);
    for (const std::weak_ptr<MediaContainer>& entry : liveContainers) {
        if (auto container = entry.lock())
            containers.push_back(std::move(container));
    }
    return containers;
}

// Holds of fetches under way (main thread), and whether a fetch was refused while they held.
int fetchHolds = 0;
// Set by noteFetchRefused and consumed by releaseFetches, which posts one did-clean notification
// when the last hold ends so that refused fetches try again.
bool fetchesRefused = false;

// Staging directories of live containers that hold media their documents have not saved.
std::set<std::string> directoriesWithUnsavedMedia() {
    // Folder names, not paths, because setStagingAreaAside compares them with the entry names of
    // the staging area.
    std::set<std::string> kept;
    for (const auto& container : containersAlive()) {
        if (container->holdsUnsavedMedia())
            kept.insert(container->stagingDirectoryURL().filename().string());
    }
    return kept;
}

// Entry names of a folder; a folder that cannot be listed counts as empty.
std::vector<std::string> entryNames(const std::optional<fs::path>& folder) {
    std::vector<std::string> names;
    if (!folder)
        return names;
    std::error_code error;
    // An error at any point ends the listing quietly, so a partly listed folder gives only the
    // names read so far.
    for (fs::directory_iterator it(*folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    return names;
}

bool itemExists(const fs::path& item) {
    std::error_code error;
    // symlink_status counts a dangling symbolic link as existing. A failed status reads as not
    // found, giving false.
    return fs::exists(fs::symlink_status(item, error));
}

bool isDerivedFile(std::string_view name) {
    for (const std::string& extension : MediaContainer::derivedExtensions()) {
        // A name such as "x.jpg.thumb.png" is derived. A name only ending in "thumb.png" without
        // the dot is not.
        if (name.ends_with("." + extension))
            return true;
    }
    return false;
}

// Whether `file` lies directly in `folder` (compared after resolving both).
bool liesIn(const fs::path& file, const std::optional<fs::path>& folder) {
    std::error_code error;
    // An absent folder gives false. weakly_canonical resolves links and "..", so two spellings of
    // one folder compare equal.
    return folder && fs::weakly_canonical(file.parent_path(), error) == fs::weakly_canonical(*folder, error);
}

// Whether `file` lies on the volume of the folder `destination`.
bool onVolumeOf(const fs::path& file, const fs::path& destination) {
    struct stat fileAttributes {};
    struct stat folderAttributes {};
    // lstat compares the file itself, not a link's target, with the destination's device. Equal
    // st_dev means the file can be hard-linked there.
    return ::lstat(file.c_str(), &fileAttributes) == 0 &&
           ::stat(destination.c_str(), &folderAttributes) == 0 &&
           fileAttributes.st_dev == folderAttributes.st_dev;
}

} // namespace

fs::path MediaContainer::packageMediaFolder(const fs::path& package) {
    return package / packageMediaFolderName;
}

const std::vector<std::string>& MediaContainer::derivedExtensions() {
    // Thumbnails kept beside a media file. They are copied along with it, and holdsUnsavedMedia
    // never counts them as unsaved.
    static const std::vector<std::string> extensions{"thumb.png", "thumb.mov"};
    return extensions;
}

MediaContainer::MediaContainer(Private, CachePolicy policy, std::optional<fs::path> mediaDirectory,
                               fs::path stagingDirectory)
    : cachePolicy_(policy), mediaDirectoryURL_(std::move(mediaDirectory)),
      stagingDirectoryURL_(std::move(stagingDirectory)), downloads_(std::make_unique<MediaDownloads>()) {
    installRoomMaker();
}

MediaContainer::~MediaContainer() = default;

// Runs after make_shared rather than in the constructor, because the observers use weak_from_this,
// which is empty until a shared_ptr owns the object.
std::shared_ptr<MediaContainer> MediaContainer::start(std::shared_ptr<MediaContainer> container) {
    container->observeRemoteMediaBase();
    container->observeStagingAreaCleaning();
    registerLiveContainer(container);
    return container;
}

fs::path MediaContainer::newStagingDirectory(CachePolicy policy) {
    // Every persistent container shares one fixed folder. A temporary one gets a random name,
    // noted as this run's before the folder exists, so a clean of earlier runs spares it.
    if (policy == CachePolicy::persistent)
        return stagingArea() / persistentCacheDirectoryName;
    const std::string name = std::string(stagingDirectoryPrefix) + randomIdentifier(7);
    noteStagingAreaNameOfThisRun(name);
    return stagingArea() / name;
}

void noteStagingAreaNameOfThisRun(const std::string& name) {
    std::lock_guard lock(namesOfThisRunMutex);
    namesOfThisRun.insert(name);
}

bool isStagingAreaNameOfThisRun(const std::string& name) {
    std::lock_guard lock(namesOfThisRunMutex);
    return namesOfThisRun.count(name) != 0;
}

std::shared_ptr<MediaContainer> MediaContainer::make(CachePolicy policy) {
    return start(
        std::make_shared<MediaContainer>(Private{}, policy, std::nullopt, newStagingDirectory(policy)));
}

std::shared_ptr<MediaContainer> MediaContainer::make(fs::path mediaDirectory, CachePolicy policy) {
    return start(std::make_shared<MediaContainer>(Private{}, policy, std::move(mediaDirectory),
                                                  newStagingDirectory(policy)));
}

std::shared_ptr<MediaContainer> MediaContainer::makeCopy(const MediaContainer& other) {
    // The copy points at the same media and staging folders as `other`; nothing is copied on disk.
    return start(std::make_shared<MediaContainer>(Private{}, other.cachePolicy_, other.mediaDirectoryURL(),
                                                  other.stagingDirectoryURL()));
}

const std::shared_ptr<MediaContainer>& MediaContainer::shared() {
    // A function-local static, made once on first use, and thread-safe under C++11; it lives until
    // the process ends.
    static const std::shared_ptr<MediaContainer> container = make(CachePolicy::persistent);
    return container;
}

std::optional<fs::path> MediaContainer::mediaDirectoryURL() const {
    std::lock_guard lock(foldersMutex_);
    return mediaDirectoryURL_;
}

std::optional<fs::path> MediaContainer::readableMediaDirectory(const std::optional<fs::path>& folder) {
    // A package's media folder is read only when it is a folder of its own: one that is a symbolic
    // link would make any folder of the user's part of the document, copied into what is saved and
    // served to players.
    std::error_code error;
    if (folder && fs::is_symlink(fs::symlink_status(*folder, error))) {
        logTopic(LogLevel::warning, Topic::mediaContainer,
                 "The media folder " + folder->string() + " is a symbolic link; its files are not read.");
        return std::nullopt;
    }
    return folder;
}

fs::path MediaContainer::stagingDirectoryURL() const {
    std::lock_guard lock(foldersMutex_);
    return stagingDirectoryURL_;
}

void MediaContainer::setFolders(std::optional<fs::path> mediaDirectory, fs::path stagingDirectory) {
    bool mediaChanged = false;
    bool stagingChanged = false;
    {
        std::lock_guard lock(foldersMutex_);
        // Compared and assigned under the lock. lookAgain and the posts come after it is released,
        // so observers that call folders() do not run with the lock held.
        mediaChanged = mediaDirectoryURL_ != mediaDirectory;
        stagingChanged = stagingDirectoryURL_ != stagingDirectory;
        mediaDirectoryURL_ = std::move(mediaDirectory);
        stagingDirectoryURL_ = std::move(stagingDirectory);
    }
    // What was looked for in the former folders is looked for again.
    if (mediaChanged || stagingChanged)
        lookAgain();
    // One announcement per folder that really changed, as observers count them.
    for (bool changed : {mediaChanged, stagingChanged}) {
        if (changed)
            NotificationCenter::defaultCenter().post(directoryDidChangeNotification, this);
    }
}

MediaContainer::Folders MediaContainer::folders() const {
    std::lock_guard lock(foldersMutex_);
    return {mediaDirectoryURL_, stagingDirectoryURL_};
}

std::optional<fs::path> MediaContainer::url(const MediaName& name) const {
    return url(name, folders());
}

std::optional<fs::path> MediaContainer::url(const MediaName& name, const Folders& folders) {
    // A media URL is turned into its cache file name; any other name is taken as a file name. A
    // name isSafeFileName refuses yields none.
    std::string fileName = isMediaURL(name.rawValue) ? cachedFileName(name.rawValue) : name.rawValue;
    if (!isSafeFileName(fileName))
        return std::nullopt;
    fs::path staged = folders.staging / fileName;
    // A staged copy wins over the package's file. Without a readable media folder, the staging
    // path is returned even when nothing is there yet.
    if (itemExists(staged))
        return staged;
    std::optional<fs::path> mediaDirectory = readableMediaDirectory(folders.media);
    if (!mediaDirectory)
        return staged;
    return *mediaDirectory / fileName;
}

void MediaContainer::createStagingDirectory() const {
    fs::create_directories(stagingDirectoryURL());
}

MediaName MediaContainer::mediaName(const fs::path& file, const std::optional<std::string>& sourceURL,
                                    bool useFileKey) const {
    return mediaName(file, sourceURL, useFileKey, folders());
}

MediaName MediaContainer::mediaName(const fs::path& file, const std::optional<std::string>& sourceURL,
                                    bool useFileKey, const Folders& folders) {
    // A source URL alone decides the name, so one URL always maps to one cached file, whatever
    // file holds it.
    if (sourceURL)
        return MediaName{cachedFileName(*sourceURL)};
    // A file this container already holds keeps its name: its copy has other dates than the
    // original it was named after.
    std::string fileName = file.filename().string();
    if (isSafeFileName(fileName) &&
        (liesIn(file, folders.staging) || liesIn(file, readableMediaDirectory(folders.media))))
        return MediaName{fileName};
    // With useFileKey the suffix comes from fileKey, so importing the same file again can give the
    // same name; without a key the suffix is random.
    std::optional<std::string> key = useFileKey ? fileKey(file) : std::nullopt;
    return MediaName{importedMediaName(fileName, key ? *key : randomIdentifier(7))};
}

MediaName MediaContainer::importFile(const fs::path& file, const std::optional<std::string>& sourceURL) {
    // When the name already exists in staging, cloneItem fails with file_exists and the staged
    // copy is used.
    MediaName name = mediaName(file, sourceURL, true);
    createStagingDirectory();
    fs::path target = stagingDirectoryURL() / name.rawValue;
    // The target equals the file when the file is already staged under its own name, so nothing is
    // cloned.
    if (target != file) {
        try {
            cloneItem(file, target, FileSharing::copyOnWrite);
        } catch (const fs::filesystem_error& error) {
            // The same name means the same file: the staged copy serves.
            if (error.code() != std::errc::file_exists)
                throw;
        }
    }
    importDidArrive(name, target);
    return name;
}

bool MediaContainer::moveImportedCopy(const fs::path& copy, const MediaName& name, const fs::path& staging) {
    fs::create_directories(staging);
    const fs::path target = staging / name.rawValue;
    // Never over a staged file: the same name means the same file, and a save may be linking it.
    // A file system without that kind of rename (a network home) gets the file linked in instead.
    if (::renameat2(AT_FDCWD, copy.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    int error = errno;
    // EINVAL or ENOSYS means the file system or kernel lacks RENAME_NOREPLACE. link also refuses
    // an existing target, and works only for regular files.
    if ((error == EINVAL || error == ENOSYS) && fs::is_regular_file(fs::symlink_status(copy)))
        error = ::link(copy.c_str(), target.c_str()) == 0 ? 0 : errno;
    if (error != 0 && error != EEXIST)
        throw fs::filesystem_error("cannot store imported media", copy, target,
                                   std::error_code(error, std::generic_category()));
    // Linked in, or the staged file serves.
    std::error_code ignored;
    fs::remove_all(copy, ignored);
    // True only when the copy now sits at the target. False when a staged file of that name was
    // already there (EEXIST). Either way the copy is removed; other errors throw first.
    return error == 0;
}

void MediaContainer::importDidArrive(const MediaName& name, const fs::path& file) {
    // Clears each extension's remembered failure for the name, so it is tried again before the
    // arrival is announced.
    forgetFailure(name);
    fileDidArrive(file);
}

std::vector<MediaName> MediaContainer::stagedMediaNames() const {
    std::set<std::string> names;
    for (const std::optional<fs::path>& folder :
         {std::optional<fs::path>(stagingDirectoryURL()), readableMediaDirectory()}) {
        for (std::string& name : entryNames(folder))
            names.insert(std::move(name));
    }
    std::vector<MediaName> result;
    for (const std::string& name : names)
        result.push_back(MediaName{name});
    return result;
}

std::vector<MediaName> MediaContainer::mediaDirectoryNames() const {
    std::vector<MediaName> result;
    for (std::string& name : entryNames(readableMediaDirectory()))
        result.push_back(MediaName{std::move(name)});
    return result;
}

void MediaContainer::setMediaDirectoryURL(const fs::path& mediaDirectory) {
    {
        std::lock_guard lock(foldersMutex_);
        // Setting the same folder keeps the current staging directory.
        if (mediaDirectoryURL_ == mediaDirectory)
            return;
    }
    const fs::path former = stagingDirectoryURL();
    // A new staging directory goes with each new media folder. For a persistent policy it is the
    // same fixed folder, so setFolders sees staging unchanged. A temporary container remembers the
    // former one for removeStagingDirectory and placesLeftBehindAt.
    setFolders(mediaDirectory, newStagingDirectory(cachePolicy_));
    if (cachePolicy_ == CachePolicy::temporary)
        formerStagingDirectories_.push_back(former);
}

std::shared_ptr<MediaContainer>
MediaContainer::copyMedia(const fs::path& destination,
                          const std::optional<std::unordered_set<MediaName>>& only,
                          const std::optional<fs::path>& earlierCopy) const {
    fs::create_directories(destination);
    std::set<std::string> copied;
    // A target counts as present when a file of its name was copied in this call, or when it is
    // the source itself or the same file by identity. A failed equivalence check counts as not
    // present.
    auto alreadyThere = [&copied](const fs::path& source, const fs::path& target) {
        std::error_code error;
        return copied.count(target.filename().string()) != 0 || source == target ||
               fs::equivalent(source, target, error);
    };
    // A file known to hold the same bytes on the destination's volume (in the package a save
    // replaces, or the package the show was read from) is linked rather than copied from the
    // staging area, which may lie on another volume.
    const std::optional<fs::path> mediaDirectory = readableMediaDirectory();
    // Tries earlierCopy, then the media folder. A file of the same name is used instead of the
    // source only when it is on the destination's volume and knownSameBytes vouches for it.
    auto nearest = [&](const fs::path& source) {
        for (const std::optional<fs::path>& folder : {earlierCopy, mediaDirectory}) {
            if (!folder)
                continue;
            const fs::path kept = *folder / source.filename();
            if (kept != source && onVolumeOf(kept, destination) && knownSameBytes(source, kept))
                return kept;
        }
        return source;
    };
    for (const MediaName& name : stagedMediaNames()) {
        // No `only` set means every staged name is copied.
        if (only && only->count(name) == 0)
            continue;
        std::optional<fs::path> source = url(name);
        fs::path target = destination / name.rawValue;
        if (!source || alreadyThere(*source, target) || !isCopyableMediaItem(*source))
            continue;
        cloneItem(nearest(*source), target, FileSharing::hardLinkAllowed);
        copied.insert(name.rawValue);
        // Derived files are taken from the same folder as the source, and a failure to copy one is
        // swallowed.
        for (const std::string& extension : derivedExtensions()) {
            fs::path derivedSource = source->parent_path() / derivedFileName(name.rawValue, extension);
            fs::path derivedTarget = destination / derivedFileName(name.rawValue, extension);
            if (alreadyThere(derivedSource, derivedTarget) || !isCopyableMediaItem(derivedSource))
                continue;
            try {
                cloneItem(nearest(derivedSource), derivedTarget, FileSharing::hardLinkAllowed);
                copied.insert(derivedTarget.filename().string());
            } catch (const fs::filesystem_error&) {
                // A thumbnail is made again when missing.
            }
        }
    }
    // The result is a new container for the destination with its own staging directory; this
    // container's folders are left as they were.
    return make(destination, cachePolicy_);
}

void MediaContainer::stageMediaDirectory() {
    createStagingDirectory();
    std::optional<fs::path> mediaDirectory = readableMediaDirectory();
    fs::path staging = stagingDirectoryURL();
    // mediaDirectoryNames is empty without a readable media folder, so the dereference below runs
    // only when a folder was found.
    for (const MediaName& name : mediaDirectoryNames()) {
        fs::path source = *mediaDirectory / name.rawValue;
        // Files already staged are left alone, matching url(), where the staged copy wins.
        if (!itemExists(staging / name.rawValue) && isCopyableMediaItem(source))
            cloneItem(source, staging / name.rawValue, FileSharing::hardLinkAllowed);
    }
}

void MediaContainer::removeStagingDirectory() {
    removeFolders(takeStagingDirectories());
}

std::vector<fs::path> MediaContainer::takeStagingDirectories() {
    // A persistent staging folder is never removed here.
    if (cachePolicy_ != CachePolicy::temporary)
        return {};
    std::vector<fs::path> folders = std::exchange(formerStagingDirectories_, {});
    // Current folder first, then the former ones; exchange empties the list, so each is handed out
    // once.
    folders.insert(folders.begin(), stagingDirectoryURL());
    return folders;
}

void MediaContainer::removeFolders(const std::vector<fs::path>& folders) {
    std::error_code ignored;
    for (const fs::path& folder : folders)
        fs::remove_all(folder, ignored);
}

// For a file in some live container's former staging directory, returns where url() would now find
// it: the new staging folder, then the media folder.
std::vector<fs::path> MediaContainer::placesLeftBehindAt(const fs::path& file) {
    std::vector<fs::path> places;
    if (!isSafeFileName(file.filename().string()))
        return places;
    for (const auto& container : containersAlive()) {
        const auto& formers = container->formerStagingDirectories_;
        if (std::find(formers.begin(), formers.end(), file.parent_path()) == formers.end())
            continue;
        // Where url() would find it: staged anew, else in the package.
        const Folders folders = container->folders();
        places.push_back(folders.staging / file.filename());
        if (folders.media)
            places.push_back(*folders.media / file.filename());
    }
    return places;
}

std::vector<fs::path> MediaContainer::formerStagingDirectoriesNoneReads() const {
    // Each stays listed: a thumbnail made for it meanwhile may bring it back, and the close removes
    // it again.
    const auto alive = containersAlive();
    std::vector<fs::path> unread;
    for (const fs::path& former : formerStagingDirectories_) {
        // Another live container may use the same folder as its current staging directory, as
        // makeCopy arranges; such a folder still has a reader and is left out.
        const bool shared = std::any_of(alive.begin(), alive.end(), [&](const auto& container) {
            return container.get() != this && container->stagingDirectoryURL() == former;
        });
        if (!shared)
            unread.push_back(former);
    }
    return unread;
}

bool MediaContainer::holdsUnsavedMedia() const {
    // Only temporary containers can hold unsaved media.
    if (cachePolicy_ != CachePolicy::temporary)
        return false;
    std::optional<fs::path> mediaDirectory = readableMediaDirectory();
    for (const std::string& name : entryNames(stagingDirectoryURL())) {
        // Thumbnails and dot-entries are skipped. Any other staged name missing from the media
        // folder, or any name at all when there is no readable media folder, means media is
        // unsaved.
        if (isDerivedFile(name) || name.starts_with('.'))
            continue;
        if (!mediaDirectory || !itemExists(*mediaDirectory / name))
            return true;
    }
    return false;
}

void MediaContainer::cleanStagingArea(bool notify, bool includingPersistentCache) {
    // With notify, beginCleaningStagingArea posts will-clean (holding fetches when the persistent
    // cache is included) and works out what to keep. Without notify, only the kept set is
    // computed.
    const std::set<std::string> kept =
        notify ? beginCleaningStagingArea(includingPersistentCache) : directoriesWithUnsavedMedia();
    // Folders are renamed aside first and deleted after, so the slow deletion happens under names
    // no container uses.
    removeSetAside(setStagingAreaAside(includingPersistentCache, kept), includingPersistentCache);
    if (notify)
        endCleaningStagingArea(includingPersistentCache);
}

std::set<std::string> MediaContainer::beginCleaningStagingArea(bool includingPersistentCache) {
    // Only a clean that includes the persistent cache holds fetches; endCleaningStagingArea takes
    // that hold back.
    if (includingPersistentCache)
        holdFetches();
    NotificationCenter::defaultCenter().post(willCleanStagingAreaNotification);
    // Here, not on the worker, which would then hold the containers and might be the last to.
    return directoriesWithUnsavedMedia();
}

void MediaContainer::holdFetches() {
    ++fetchHolds;
}

void MediaContainer::releaseFetches() {
    // Posts only when the last hold ends and a fetch was refused meanwhile, and exchange clears
    // the flag. For example, with two holds and one refusal, the first release leaves one hold and
    // posts nothing; the second posts once.
    if (--fetchHolds == 0 && std::exchange(fetchesRefused, false))
        NotificationCenter::defaultCenter().post(didCleanStagingAreaNotification);
}

bool MediaContainer::fetchesHeld() {
    return fetchHolds > 0;
}

void MediaContainer::noteFetchRefused() {
    fetchesRefused = true;
}

namespace {

// Renames each folder a clean deletes, all but those `spared`, to a name no container uses,
// deleting in place what cannot be renamed, and returns the folders set aside.
std::vector<fs::path> setStagingAreaAsideSparing(bool includingPersistentCache,
                                                 const std::function<bool(const std::string& name)>& spared) {
    fs::path area = stagingArea();
    std::vector<fs::path> aside;
    for (const std::string& name : entryNames(area)) {
        if (spared(name))
            continue;
        // An import's copy is left behind only by an end that cut it short.
        const bool unfinishedImport = name.starts_with(MediaImports::unfinishedCopyPrefix);
        // Skipped unless it is an unfinished import copy or carries the staging prefix. The
        // persistent cache is also skipped unless included.
        if (!unfinishedImport && (!name.starts_with(stagingDirectoryPrefix) ||
                                  (!includingPersistentCache && name == persistentCacheDirectoryName)))
            continue;
        // Named as a staging folder, so that a clean cut short leaves it to the next one.
        const fs::path away = area / (std::string(stagingDirectoryPrefix) + "Removed-" + randomIdentifier(7));
        std::error_code error;
        // A folder that cannot be renamed is deleted where it is, and a failure is only logged.
        fs::rename(area / name, away, error);
        if (!error) {
            aside.push_back(away);
            continue;
        }
        fs::remove_all(area / name, error);
        if (error)
            logTopic(Topic::mediaContainer, "Failed deleting " + name + ":", error.message());
    }
    return aside;
}

} // namespace

std::vector<fs::path> MediaContainer::setStagingAreaAside(bool includingPersistentCache,
                                                          const std::set<std::string>& kept) {
    return setStagingAreaAsideSparing(includingPersistentCache,
                                      [&kept](const std::string& name) { return kept.count(name) != 0; });
}

std::vector<fs::path> setEarlierRunsAside() {
    // Looked up name by name as the area is listed: a folder listed was named before it was made.
    return setStagingAreaAsideSparing(true, isStagingAreaNameOfThisRun);
}

void MediaContainer::endCleaningStagingArea(bool includingPersistentCache) {
    // Clears the refused flag without releaseFetches' extra post, because did-clean is posted on
    // the next line anyway.
    if (includingPersistentCache && --fetchHolds == 0)
        fetchesRefused = false;
    NotificationCenter::defaultCenter().post(didCleanStagingAreaNotification);
}

void MediaContainer::removeSetAside(const std::vector<fs::path>& folders, bool includingPersistentCache) {
    for (const fs::path& folder : folders) {
        std::error_code error;
        fs::remove_all(folder, error);
        if (error)
            logTopic(Topic::mediaContainer, "Failed deleting " + folder.filename().string() + ":",
                     error.message());
    }
    // After a clean that spared the persistent cache, eviction trims that cache instead.
    if (!includingPersistentCache)
        makeFreeSpace();
}

void MediaContainer::makeFreeSpace() {
    FreeSpaceEviction::makeFreeSpace(stagingArea() / persistentCacheDirectoryName);
}

ScopedObserver MediaContainer::observeWhileAlive(std::string_view name, void (MediaContainer::*action)()) {
    // The observer holds only a weak pointer, so a notification arriving after the container is
    // gone does nothing.
    std::weak_ptr<MediaContainer> weak = weak_from_this();
    return ScopedObserver(std::string(name), nullptr, [weak, action](const Notification&) {
        if (auto container = weak.lock())
            ((*container).*action)();
    });
}

void MediaContainer::observeStagingAreaCleaning() {
    // Caches are reset both when a clean begins and when it ends.
    stagingAreaWillCleanObserver_ =
        observeWhileAlive(willCleanStagingAreaNotification, &MediaContainer::resetCaches);
    stagingAreaDidCleanObserver_ =
        observeWhileAlive(didCleanStagingAreaNotification, &MediaContainer::resetCaches);
}

void MediaContainer::resetCaches() {
    for (auto& [type, extension] : extensions_)
        extension->resetCaches();
    // Downloads are cancelled as well as their results cleared, so none delivers a file after the
    // reset.
    cancelDownloads();
    downloadResults_.clear();
}

void MediaContainer::cancelDownloads() {
    downloads_->cancelAll();
}

void MediaContainer::endAllWork() {
    for (const auto& container : containersAlive())
        container->endWork();
}

void MediaContainer::endWork() {
    for (auto& [type, extension] : extensions_)
        extension->endWork();
    downloads_->endAll();
}

void MediaContainer::lookAgain() {
    // Only the MediaFileLooks extension is reset; other extensions keep their caches.
    if (auto looks = extensions_.find(typeid(MediaFileLooks)); looks != extensions_.end())
        looks->second->resetCaches();
}

void MediaContainer::forgetFailure(const MediaName& name) {
    for (auto& [type, extension] : extensions_)
        extension->forgetFailure(name);
}

void MediaContainer::fileDidArrive(const fs::path& file) {
    // arrivedFile_ names the file only while observers run. The outer value is restored after, so
    // an arrival posted from inside an observer does not clobber it.
    const std::optional<fs::path> outer = std::exchange(arrivedFile_, file);
    NotificationCenter::defaultCenter().post(fileDidArriveNotification, this);
    arrivedFile_ = outer;
}

} // namespace tandrel
