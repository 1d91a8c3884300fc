#pragma once
// Where a container looks whether a media file is there, for fetchMedia. In a program whose window
// must never wait on a volume (the controller), the main thread never looks: each look runs on a
// worker of the container's own, so a share that stops answering holds that container's looks only
// (its layers show nothing meanwhile) and never the window, its keys or its cues. A name is looked
// for once at a time; the answer comes back on the main queue, where the fetch goes on from it as
// from a look made at once (a file found is recorded; one not found is downloaded or fails), and
// the layers are told to ask again (mediaAvailabilityDidChangeNotification). An answer is kept
// until the fetch that goes on from it records an outcome, the name's failure is forgotten or the
// caches are reset; a look that began before a reset or a move of the folders is made again. The
// container's end waits for no look: a worker held up in the kernel is let go (RetiredWorkers.h).
// Elsewhere (the player, whose staging area is its own) the look is made where it is asked.
#include "media/MediaContainer.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tandrel {

class WorkQueue;

class MediaFileLooks : public MediaContainer::Extension {
public:
    using Completion = std::function<void(const MediaLoadResult&)>;
    // A look, handed to whoever runs it, on any thread; it posts its answer to the main queue.
    using Look = std::function<void()>;

    // Whether looks run on workers: set at the program's start, before any container looks.
    static void setOnWorkers(bool onWorkers);
    static bool onWorkers();
    // Tests: each look is handed to `runner` instead of the worker (none: the worker again).
    static void setRunner(std::function<void(Look)> runner);

    explicit MediaFileLooks(MediaContainer& container);
    ~MediaFileLooks() override;
    MediaFileLooks(const MediaFileLooks&) = delete;
    MediaFileLooks& operator=(const MediaFileLooks&) = delete;

    // What the last look found for `name` (the file, or none), while it is kept; null otherwise.
    const std::optional<std::filesystem::path>* found(const std::string& name) const;
    // Looks for `name` unless a look is under way; `completion` runs with the fetch that goes on
    // from its answer.
    void look(const std::string& name, LayerKind kind, Completion completion);
    // An outcome was recorded for `name`: its answer is spent.
    void spend(const std::string& name) { found_.erase(name); }

    void resetCaches() override;
    void forgetFailure(const MediaName& name) override { spend(name.rawValue); }
    void endWork() override;

private:
    void answered(const std::string& name, std::optional<std::filesystem::path> file,
                  std::uint64_t generation);

    MediaContainer& container_;
    std::map<std::string, std::vector<std::pair<LayerKind, Completion>>> underWay_;
    std::map<std::string, std::optional<std::filesystem::path>> found_;
    // Counts the resets: an answer looked for before the last is stale.
    std::uint64_t generation_ = 0;
    bool ended_ = false;
    std::shared_ptr<WorkQueue> queue_;
};

} // namespace tandrel
