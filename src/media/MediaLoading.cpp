// Resolving a layer's media to a file or stream URL, and fetching from the controller the files
// the container lacks.
#include "media/MediaContainer.h"
#include "media/MediaFileLooks.h"

#include "media/DownloadTurns.h"
#include "media/HTTPFetch.h"
#include "media/MediaDownloads.h"
#include "media/MediaNaming.h"
#include "media/RemoteMediaBase.h"
#include "model/foundation/NotificationCenter.h"

#include <QString>
#include <QUrl>

namespace tandrel {

namespace fs = std::filesystem;

namespace {

// The stream URL a name stands for; none when the text is no absolute URL.
std::optional<MediaURL> streamURL(const std::string& name) {
    QUrl url(QString::fromStdString(name), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return MediaURL(name);
}

// The URL of a media name under the controller's media folder: the name is one path segment.
std::string remoteURL(const std::string& base, const std::string& name) {
    std::string url = base;
    if (!url.ends_with('/'))
        url += '/';
    QByteArray segment = QUrl::toPercentEncoding(QString::fromStdString(name));
    return url + segment.toStdString();
}

} // namespace

void MediaContainer::observeRemoteMediaBase() {
    remoteMediaBaseObserver_ =
        observeWhileAlive(playbackMediaBaseDidChangeNotification, &MediaContainer::updateRemoteMediaBaseURL);
    remoteTandrelSourceObserver_ = observeWhileAlive(playbackTandrelSourceDidChangeNotification,
                                                     &MediaContainer::updateRemoteMediaBaseURL);
    controllerHeardAnewObserver_ =
        observeWhileAlive(playbackControllerHeardAnewNotification, &MediaContainer::retryAllFailures);
    updateRemoteMediaBaseURL();
}

void MediaContainer::updateRemoteMediaBaseURL() {
    std::optional<std::string> base = tandrel::remoteMediaBaseURL(currentRemoteMediaSettings());
    if (base == remoteMediaBaseURL_)
        return;
    downloadResults_.clear();
    lookAgain();
    failureRetries_.forgetAll();
    downloads_->forgetAllPauses();
    remoteMediaBaseURL_ = std::move(base);
    // Media that had no place to come from (a resumed show before its controller is known) can be
    // fetched now.
    NotificationCenter::defaultCenter().post(mediaAvailabilityDidChangeNotification, nullptr);
}

std::optional<fs::path> MediaContainer::existingFile(const std::string& name, const Folders& folders) {
    std::optional<fs::path> file = url(MediaName{name}, folders);
    std::error_code error;
    if (!file || !fs::exists(*file, error))
        return std::nullopt;
    return file;
}

void MediaContainer::deliver(const std::string& name, const MediaLoadResult& result,
                             const std::function<void(const MediaLoadResult&)>& completion, bool record) {
    if (record) {
        if (MediaFileLooks::onWorkers())
            extension<MediaFileLooks>().spend(name);
        // Those who joined a download each deliver its one outcome: it pauses once.
        const bool added = downloadResults_.insert_or_assign(name, result).second;
        if (result.succeeded())
            forgetRetries(name);
        else if (added)
            failureRetries_.recorded(name, currentRemoteMediaSettings().longestRetryPause,
                                     downloads_->pausesTaken(downloadKey(name)));
    }
    if (completion)
        completion(result);
}

void MediaContainer::forgetRetries(const std::string& name) {
    failureRetries_.forget(name);
    downloads_->forgetPauses(downloadKey(name));
}

// The rule of every failure recorded here: it is not handed back for good. It is forgotten after a
// pause (FailureRetries), a failed download at once when the controller is heard from anew or
// another of its files came, and when nobody needs it any more (setNeededMedia); whoever still
// needs the media then asks again. Only a clip refused room while the show does not need it soon
// waits longer: for the show to come nearer (MediaNeeds.cpp), as asking sooner would find the same
// want of room.
void MediaContainer::retryFailure(const std::string& name) {
    auto recorded = downloadResults_.find(name);
    if (recorded == downloadResults_.end() || recorded->second.succeeded() || waitsForRoom(name))
        return;
    downloadResults_.erase(recorded);
    NotificationCenter::defaultCenter().post(mediaAvailabilityDidChangeNotification, nullptr);
}

void MediaContainer::retryAllFailures() {
    downloadTurns().cutPausesShort();
    if (std::erase_if(downloadResults_, [&](const auto& recorded) {
            const MediaLoadError* error = recorded.second.error();
            const bool retried =
                error && error->kind == MediaLoadError::Kind::failedDownload && !error->finalAnswer;
            if (retried)
                forgetRetries(recorded.first);
            return retried;
        }) > 0)
        NotificationCenter::defaultCenter().post(mediaAvailabilityDidChangeNotification, nullptr);
}

bool MediaContainer::waitsForRoom(const std::string& name) const {
    auto recorded = downloadResults_.find(name);
    if (recorded == downloadResults_.end())
        return false;
    if (const MediaLoadError* error = recorded->second.error())
        return error->forWantOfRoom && !isNear(name);
    const std::optional<MediaURL>* url = recorded->second.url();
    const auto* file = url && *url ? std::get_if<fs::path>(&**url) : nullptr;
    std::error_code error;
    return file && !fs::exists(*file, error) && gaveWay(name);
}

const MediaLoadResult* MediaContainer::recordedResult(const std::string& name) {
    auto recorded = downloadResults_.find(name);
    if (recorded == downloadResults_.end())
        return nullptr;
    // A file deleted since (the cache folder removed under the player) must be fetched again,
    // unless it gave way to what the show needs sooner. Where the main thread may not look, the
    // record answers.
    const std::optional<MediaURL>* url = recorded->second.url();
    const auto* file = url && *url && !MediaFileLooks::onWorkers() ? std::get_if<fs::path>(&**url) : nullptr;
    std::error_code error;
    if (file && !fs::exists(*file, error)) {
        downloadResults_.erase(recorded);
        return nullptr;
    }
    return &recorded->second;
}

void MediaContainer::fetchMedia(const std::string& name, LayerKind kind,
                                std::function<void(const MediaLoadResult&)> completion) {
    // Neither had nor failed: a report of it as failed would not hold once the show comes nearer.
    if (waitsForRoom(name))
        return;
    if (const MediaLoadResult* recorded = recordedResult(name)) {
        if (completion)
            completion(*recorded);
        return;
    }
    if (kind != LayerKind::videoFile && kind != LayerKind::imageFile) {
        deliver(name, MediaLoadResult::success(streamURL(name)), completion, true);
        return;
    }
    // What the folders being cleaned hold is about to go, and what would be fetched into them would
    // go with it: asked for again once they are set aside (the clean's did notification).
    if (fetchesHeld()) {
        noteFetchRefused();
        return;
    }
    const bool looksOnWorker = MediaFileLooks::onWorkers();
    std::optional<fs::path> file;
    if (looksOnWorker) {
        auto& looks = extension<MediaFileLooks>();
        const std::optional<fs::path>* found = looks.found(name);
        if (!found)
            return looks.look(name, kind, std::move(completion));
        file = *found;
    } else {
        file = existingFile(name, folders());
    }
    if (file) {
        forgetFailure(MediaName{name});
        deliver(name, MediaLoadResult::success(*file), completion, true);
        return;
    }
    std::string localName;
    std::string source;
    if (isMediaURL(name)) {
        // Media of other hosts play from there, never copied; only the controller's own media
        // server (a legacy composition names its files by URL) is fetched into the staging folder.
        if (!remoteMediaBaseURL_ || !isUnderMediaBase(name, *remoteMediaBaseURL_)) {
            if (isFetchableURL(name))
                deliver(name, MediaLoadResult::success(MediaURL(name)), completion, true);
            else
                deliver(name,
                        MediaLoadResult::failure({MediaLoadError::Kind::downloadDisabled, std::nullopt}),
                        completion, false);
            return;
        }
        localName = cachedFileName(name);
        source = name;
    } else if (remoteMediaBaseURL_ && isSafeFileName(name)) {
        localName = name;
        source = remoteURL(*remoteMediaBaseURL_, name);
    } else {
        deliver(name, MediaLoadResult::failure({MediaLoadError::Kind::noURL, std::nullopt}), completion,
                true);
        return;
    }
    // The local name's file is the one looked for already (url() names a URL by its cached copy);
    // made where it is asked, the look is made again, as the name's may have come meanwhile.
    if (std::optional<fs::path> file = looksOnWorker ? std::nullopt : existingFile(localName, folders())) {
        forgetFailure(MediaName{localName});
        deliver(name, MediaLoadResult::success(*file), completion, true);
        return;
    }

    // Not held here: fetch it into the staging directory; the outcome arrives on the main queue.
    // What cannot be fetched is not recorded, so a file that arrives otherwise is found next time.
    if (!isFetchableURL(source)) {
        deliver(name, MediaLoadResult::failure({MediaLoadError::Kind::downloadDisabled, std::nullopt}),
                completion, false);
        return;
    }
    // The download makes the staging directory when it is missing.
    fs::path destination = stagingDirectoryURL() / localName;
    std::weak_ptr<MediaContainer> weak = weak_from_this();
    downloads_->start(
        localName, source, destination, currentRemoteMediaSettings(),
        [weak, name, localName, destination, completion](const std::optional<MediaLoadError>& error) {
            auto container = weak.lock();
            if (!container)
                return;
            // Its media server answers: what failed to come from it may come now.
            if (!error) {
                container->retryAllFailures();
                container->forgetFailure(MediaName{localName});
            }
            container->deliver(
                name, error ? MediaLoadResult::failure(*error) : MediaLoadResult::success(destination),
                completion, true);
            if (!error)
                container->fileDidArrive(destination);
            NotificationCenter::defaultCenter().post(mediaAvailabilityDidChangeNotification, nullptr);
        });
}

std::optional<fs::path> MediaContainer::knownFile(const std::string& name) const {
    if (auto recorded = downloadResults_.find(name); recorded != downloadResults_.end()) {
        const std::optional<MediaURL>* url = recorded->second.url();
        const auto* file = url && *url ? std::get_if<fs::path>(&**url) : nullptr;
        return file ? std::optional(*file) : std::nullopt;
    }
    if (auto looks = extensions_.find(typeid(MediaFileLooks)); looks != extensions_.end())
        if (const auto* found = static_cast<const MediaFileLooks&>(*looks->second).found(name))
            return *found;
    return std::nullopt;
}

std::optional<MediaLoadResult> MediaContainer::loadMedia(const std::string& name, LayerKind kind) {
    if (const MediaLoadResult* recorded = recordedResult(name))
        return *recorded;
    fetchMedia(name, kind, nullptr);
    return std::nullopt;
}

} // namespace tandrel
