#pragma once

// Stand-ins for what the composition model reaches outside itself: a media store that answers
// from a table, a video prober that answers from a table (when the test lets it), a scene with a
// list of cues and an optional document undo manager, and a recorder of the notifications the
// model posts.

#include "model/Composition.h"
#include "model/Edition.h"
#include "model/EnclosingScene.h"
#include "model/MediaResolver.h"
#include "model/VideoProbe.h"
#include "model/foundation/RetiredWorkers.h"
#include "model/foundation/ScopedObserver.h"
#include "support/Eventually.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tandrel {

class FakeMediaResolver final : public MediaResolver {
public:
    explicit FakeMediaResolver(CachePolicy policy = CachePolicy::temporary) : policy_(policy) {}

    CachePolicy cachePolicy() const override { return policy_; }
    std::optional<Location> fetchMedia(const std::string& media, LayerKind) override {
        ++fetches;
        auto found = available.find(media);
        return found == available.end() ? std::nullopt : std::optional<Location>(found->second);
    }
    std::optional<LoadError> loadError(const std::string& media, LayerKind) override {
        auto found = failures.find(media);
        return found == failures.end() ? std::nullopt : std::optional<LoadError>(found->second);
    }
    void setNeededMedia(const void* requester, const std::vector<std::string>& media,
                        std::size_t nearCount) override {
        if (media.empty())
            needed.erase(requester);
        else
            needed[requester] = {media, nearCount};
    }
    bool looksAtFilesWhereAsked() const override { return looksWhereAsked; }
    void cancelDownloads() override { ++cancelledDownloads; }
    std::shared_ptr<MediaResolver> makeReplacement() const override {
        return std::make_shared<FakeMediaResolver>(policy_);
    }

    std::map<std::string, Location> available;
    std::map<std::string, LoadError> failures;
    // What each requester last said it needs: the media, and how many of them are near.
    std::map<const void*, std::pair<std::vector<std::string>, std::size_t>> needed;
    int fetches = 0;
    int cancelledDownloads = 0;
    bool looksWhereAsked = true;

private:
    CachePolicy policy_;
};

// Installed for the life of the object; files it has no facts for are not videos. Probes run on
// the layers' probing threads, which it owns: hold() keeps each one waiting until release(), as a
// file system that does not answer would (at most for the wait bound, so that a fault fails rather
// than hangs).
class FakeVideoProber final : public VideoProber {
public:
    FakeVideoProber() { setVideoProber(this); }
    // A held read ends first: uninstalling waits for it.
    ~FakeVideoProber() override {
        release();
        setVideoProber(nullptr);
    }
    FakeVideoProber(const FakeVideoProber&) = delete;
    FakeVideoProber& operator=(const FakeVideoProber&) = delete;

    VideoFacts probe(const std::filesystem::path& file) const override {
        std::unique_lock lock(mutex_);
        released_.wait_for(lock, eventuallyBound(), [this] { return !held_; });
        ++probesEnded_;
        auto found = facts.find(file);
        if (found == facts.end())
            throw VideoProbeError("not a video: " + file.string());
        return found->second;
    }

    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        released_.notify_all();
    }
    int probesEnded() const {
        std::lock_guard lock(mutex_);
        return probesEnded_;
    }

    // Set before the first probe.
    std::map<std::filesystem::path, VideoFacts> facts;

private:
    RetiredWorkers probingThreads_;
    mutable std::mutex mutex_;
    mutable std::condition_variable released_;
    bool held_ = false;
    mutable int probesEnded_ = 0;
};

class FakeScene final : public EnclosingScene {
public:
    std::shared_ptr<UndoManager> documentUndoManager() const override { return undoManager; }
    std::string documentDisplayName() const override { return displayName; }
    std::optional<std::string> cueName(const std::string& identifier) const override {
        auto found = cues.find(identifier);
        return found == cues.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    void renameCue(const std::string& identifier, const std::string& name, UndoManager* manager) override {
        renames.push_back({identifier, name, manager});
        if (auto found = cues.find(identifier); found != cues.end())
            found->second = name;
    }
    void removeCue(const std::string& identifier, UndoManager* manager) override {
        removals.push_back({identifier, manager});
        cues.erase(identifier);
    }
    std::shared_ptr<Composition> groupComposition(const std::string&) const override { return nullptr; }

    struct Rename {
        std::string identifier;
        std::string name;
        UndoManager* undoManager;
    };
    struct Removal {
        std::string identifier;
        UndoManager* undoManager;
    };

    std::shared_ptr<UndoManager> undoManager;
    std::string displayName;
    std::map<std::string, std::string> cues;
    std::vector<Rename> renames;
    std::vector<Removal> removals;
};

// Records "name" or "name label" for each observed notification, the label naming the sender.
class NotificationLog {
public:
    void watch(std::string_view name) {
        observers_.emplace_back(std::string(name), nullptr, [this, name](const Notification& notification) {
            std::string entry(name);
            if (auto label = labels_.find(notification.object); label != labels_.end())
                entry += " " + label->second;
            entries.push_back(std::move(entry));
        });
    }
    void label(ObjectIdentity object, std::string label) { labels_[object] = std::move(label); }
    std::size_t count(std::string_view entry) const {
        return std::size_t(std::count(entries.begin(), entries.end(), entry));
    }

    std::vector<std::string> entries;

private:
    std::vector<ScopedObserver> observers_;
    struct IdentityLess {
        bool operator()(ObjectIdentity a, ObjectIdentity b) const { return a.address() < b.address(); }
    };
    std::map<ObjectIdentity, std::string, IdentityLess> labels_;
};

// Sets the process's edition for the life of the object.
class EditionScope {
public:
    explicit EditionScope(Edition::Kind kind) : saved_(Edition::current()) { Edition::setCurrent(kind); }
    ~EditionScope() { Edition::setCurrent(saved_); }
    EditionScope(const EditionScope&) = delete;
    EditionScope& operator=(const EditionScope&) = delete;

private:
    Edition::Kind saved_;
};

} // namespace tandrel
