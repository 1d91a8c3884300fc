// The order in which a container's downloads run, what stops them when nothing needs them any more,
// and what a full cache volume may take from the cache.
#include "media/MediaContainer.h"

#include "media/MediaDownloads.h"
#include "media/MediaNaming.h"
#include "model/foundation/Topic.h"

#include <algorithm>
#include <set>

namespace tandrel {

namespace fs = std::filesystem;

struct MediaContainer::KeptFiles {
    std::mutex mutex;
    std::set<std::string> names;

    // Deletes the folder's files that are neither kept nor being downloaded (hidden partial files).
    void evictOthers(const fs::path& folder) {
        std::set<std::string> kept;
        {
            std::lock_guard lock(mutex);
            kept = names;
        }
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (name.starts_with('.') || kept.count(name) != 0)
                continue;
            std::error_code removal;
            fs::remove_all(it->path(), removal);
            if (removal)
                logTopic(Topic::mediaContainer, "Failed to make free space:", removal.message());
            else
                logTopic(Topic::mediaContainer, "Evicted", name, "to make room for a download");
        }
    }
};

std::string MediaContainer::downloadKey(const std::string& name) {
    return isMediaURL(name) ? cachedFileName(name) : name;
}

void MediaContainer::installRoomMaker() {
    keptFiles_ = std::make_shared<KeptFiles>();
    if (cachePolicy_ != CachePolicy::persistent)
        return;
    downloads_->setRoomMaker([kept = keptFiles_](const fs::path& folder) { kept->evictOthers(folder); });
}

void MediaContainer::forgetRoomFailuresComingNear(const NeededMedia& before,
                                                  const std::vector<std::string>& media,
                                                  std::size_t nearCount) {
    auto nearBefore = before.names.begin() + std::ptrdiff_t(before.nearCount);
    for (auto name = media.begin(); name != media.begin() + std::ptrdiff_t(nearCount); ++name) {
        if (std::find(before.names.begin(), nearBefore, *name) != nearBefore)
            continue;
        auto recorded = downloadResults_.find(*name);
        if (recorded != downloadResults_.end() && recorded->second.error() &&
            recorded->second.error()->kind == MediaLoadError::Kind::failedCopy)
            downloadResults_.erase(recorded);
    }
}

void MediaContainer::setNeededMedia(const void* requester, const std::vector<std::string>& media,
                                    std::size_t nearCount) {
    std::set<std::string> listedBefore;
    for (const auto& [each, needed] : neededMedia_)
        listedBefore.insert(needed.keys.begin(), needed.keys.end());
    if (media.empty()) {
        neededMedia_.erase(requester);
    } else {
        NeededMedia& needed = neededMedia_[requester];
        forgetRoomFailuresComingNear(needed, media, std::min(nearCount, media.size()));
        needed.names = media;
        needed.keys.clear();
        for (const std::string& name : media)
            needed.keys.push_back(downloadKey(name));
        needed.nearCount = std::min(nearCount, needed.keys.size());
    }

    std::map<std::string, int> ranks;
    std::set<std::string> near;
    for (const auto& [each, needed] : neededMedia_) {
        for (std::size_t index = 0; index < needed.keys.size(); ++index) {
            const std::string& key = needed.keys[index];
            auto [rank, added] = ranks.emplace(key, int(index));
            if (!added)
                rank->second = std::min(rank->second, int(index));
            if (index < needed.nearCount) {
                near.insert(key);
                for (const std::string& extension : derivedExtensions())
                    near.insert(derivedFileName(key, extension));
            }
        }
    }
    for (const std::string& key : listedBefore)
        if (ranks.count(key) == 0)
            downloads_->cancel(key);
    downloads_->setRanks(std::move(ranks));
    std::lock_guard lock(keptFiles_->mutex);
    keptFiles_->names = std::move(near);
}

} // namespace tandrel
