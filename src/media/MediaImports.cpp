#include "media/MediaImports.h"

#include "media/FileCloning.h"
#include "media/MediaFileLooks.h"
#include "media/StagingAreaNames.h"
#include "model/foundation/Identifiers.h"
#include "model/foundation/MainQueue.h"
#include "model/foundation/NotificationCenter.h"
#include "model/foundation/RetiredWorkers.h"
#include "model/foundation/Topic.h"

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <set>

namespace tandrel {

namespace fs = std::filesystem;

namespace {

struct Copy {
    fs::path source;
    MediaName name;
    std::optional<fs::path> copy; // none once moved in, or when the store holds the file already
    bool placed = false;          // moved into the staging directory by this import
};

void removeCopy(const Copy& each) {
    if (each.copy) {
        std::error_code ignored;
        fs::remove_all(*each.copy, ignored);
    }
}

void removeCopies(const std::vector<Copy>& copies) {
    for (const auto& each : copies)
        removeCopy(each);
}

// One import between its steps: copied on the import worker, moved in on the moves' worker, landed
// on the main thread.
struct ImportRun {
    std::vector<Copy> copies;
    std::vector<std::optional<MediaImports::Failure>> failures;
    bool together = false;
    std::function<void(std::vector<MediaImports::FileOutcome>)> ended;
    std::weak_ptr<MediaContainer> container;
    std::shared_ptr<std::atomic<bool>> cancelled;
    // Ends the import under way (see MediaImports::beginImport).
    std::function<void()> endImport;
    std::shared_ptr<const MediaImports::Mover> mover;
    // Weak: the queue must never be destroyed by its own work.
    std::weak_ptr<WorkQueue> moves;

    bool failedTogether() const {
        return together &&
               std::any_of(failures.begin(), failures.end(), [](const auto& each) { return bool(each); });
    }
};

void landImport(const std::shared_ptr<ImportRun>& run, const fs::path& staging);

// The moves' worker: moves the whole copies into `staging`, or, from `from`, where a save moved the
// staging directory away meanwhile, what this import staged there. A file whose move fails has its
// failure told; imported together, the first failure ends the import and stores nothing more.
void moveImportIn(const std::shared_ptr<ImportRun>& run, const std::optional<fs::path>& from,
                  const fs::path& staging) {
    if (*run->cancelled)
        return removeCopies(run->copies);
    std::set<std::string> followed; // a file imported twice follows once
    for (std::size_t index = 0; index < run->copies.size(); ++index) {
        Copy& each = run->copies[index];
        if (run->failures[index] || (from && !followed.insert(each.name.rawValue).second))
            continue;
        if (run->failedTogether()) {
            removeCopy(each);
            continue;
        }
        try {
            if (each.copy) {
                each.placed = (*run->mover)(*each.copy, each.name, staging);
                each.copy.reset();
            } else if (from && each.placed) {
                each.placed = (*run->mover)(*from / each.name.rawValue, each.name, staging);
            } else if (from) {
                // Staged before this import: left where it is, as a save may still read it there.
                try {
                    cloneItem(*from / each.name.rawValue, staging / each.name.rawValue,
                              FileSharing::hardLinkAllowed);
                } catch (const fs::filesystem_error& error) {
                    if (error.code() != std::errc::file_exists)
                        throw;
                }
            }
        } catch (const fs::filesystem_error& error) {
            logTopic(Topic::mediaContainer, "The import of", each.source.string(),
                     "could not be stored:", error.code().message());
            removeCopy(each);
            each.copy.reset();
            run->failures[index] = MediaImports::Failure{each.source, error.code()};
        }
    }
    postToMainQueue([run, staging] { landImport(run, staging); });
}

// Main thread: the files are in `staging`; the import ends there unless a save moved the staging
// directory meanwhile, which they then follow.
void landImport(const std::shared_ptr<ImportRun>& run, const fs::path& staging) {
    auto container = run->container.lock();
    if (!container || *run->cancelled) {
        run->endImport();
        return;
    }
    const fs::path current = container->stagingDirectoryURL();
    if (current != staging && !run->failedTogether()) {
        if (auto moves = run->moves.lock()) {
            moves->add([run, from = staging, current] { moveImportIn(run, from, current); });
            return;
        }
    }
    run->endImport();
    std::vector<MediaImports::FileOutcome> outcomes;
    for (std::size_t index = 0; index < run->copies.size(); ++index) {
        if (const auto& failure = run->failures[index]) {
            if (run->together)
                return run->ended({*failure});
            outcomes.emplace_back(*failure);
            continue;
        }
        const Copy& each = run->copies[index];
        container->importDidArrive(each.name, staging / each.name.rawValue);
        outcomes.emplace_back(each.name);
    }
    run->ended(std::move(outcomes));
}

} // namespace

MediaImports::MediaImports(MediaContainer& container)
    : container_(container),
      copier_(std::make_shared<const Copier>(
          [](const fs::path& source, const fs::path& target, const std::atomic<bool>& cancelled) {
              cloneItem(source, target, FileSharing::copyOnWrite, &cancelled);
          })),
      mover_(std::make_shared<const Mover>(&MediaContainer::moveImportedCopy)) {}

MediaImports::~MediaImports() {
    endWork();
}

namespace {

// The imports cut short whose work has not ended yet, in the process.
struct CutImports {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

CutImports& cutImports() {
    static CutImports* const imports = new CutImports;
    return *imports;
}

} // namespace

std::vector<fs::path> MediaImports::filesUnderWay() const {
    std::vector<fs::path> files;
    for (const auto& [began, each] : *underWay_)
        files.insert(files.end(), each.begin(), each.end());
    return files;
}

std::function<void()> MediaImports::beginImport(std::vector<fs::path> files) {
    const std::uint64_t import = nextImport_++;
    underWay_->emplace(import, std::move(files));
    NotificationCenter::defaultCenter().post(importsDidChangeNotification, this);
    // The end may run after this is gone (the container's end cut it short): it then tells nobody.
    return [underWay = std::weak_ptr(underWay_), import, self = ObjectIdentity(this)] {
        auto imports = underWay.lock();
        if (imports && imports->erase(import))
            NotificationCenter::defaultCenter().post(importsDidChangeNotification, self);
    };
}

void MediaImports::endWork() {
    cancelled_->store(true);
    // Work cut short ends nothing: nothing is under way any more.
    if (!underWay_->empty()) {
        underWay_->clear();
        NotificationCenter::defaultCenter().post(importsDidChangeNotification, this);
    }
    if (!queue_)
        return;
    queue_->cancelPending();
    CutImports& cut = cutImports();
    {
        std::lock_guard lock(cut.mutex);
        ++cut.running;
    }
    retireWorker(WorkerThread("imports-end",
                              [copies = std::move(queue_), moves = std::move(moves_), &cut]() mutable {
                                  copies.reset();
                                  // The moves still waiting delete their copies, seeing the end.
                                  std::promise<void> drained;
                                  moves->add([&drained] { drained.set_value(); });
                                  drained.get_future().wait();
                                  moves.reset();
                                  std::lock_guard lock(cut.mutex);
                                  --cut.running;
                                  cut.ended.notify_all();
                              }),
                 nullptr);
}

void MediaImports::waitForCutImports() {
    CutImports& cut = cutImports();
    std::unique_lock lock(cut.mutex);
    cut.ended.wait(lock, [&] { return cut.running == 0; });
}

void MediaImports::setCopier(Copier copier) {
    copier_ = std::make_shared<const Copier>(std::move(copier));
}

void MediaImports::setMover(Mover mover) {
    mover_ = std::make_shared<const Mover>(std::move(mover));
}

void MediaImports::importFiles(std::vector<fs::path> files, std::function<void(Outcome)> ended) {
    copyFiles(std::move(files), true, [ended = std::move(ended)](std::vector<FileOutcome> outcomes) {
        std::vector<MediaName> names;
        for (FileOutcome& each : outcomes) {
            if (auto* failure = std::get_if<Failure>(&each))
                return ended(std::move(*failure));
            names.push_back(std::get<MediaName>(std::move(each)));
        }
        ended(std::move(names));
    });
}

void MediaImports::importEachFile(std::vector<fs::path> files,
                                  std::function<void(std::vector<FileOutcome>)> ended) {
    copyFiles(std::move(files), false, std::move(ended));
}

void MediaImports::importSoughtFiles(std::vector<Sought> sought,
                                     std::function<void(std::vector<SoughtOutcome>)> ended) {
    struct Found {
        std::vector<SoughtOutcome> outcomes;
        std::vector<std::optional<std::size_t>> fileOf; // by sought file, into the files imported
    };
    // Filled on the worker before its copies, read on the main thread after them.
    auto found = std::make_shared<Found>();
    copyFiles(
        {}, false,
        [found, ended = std::move(ended)](std::vector<FileOutcome> imported) {
            for (std::size_t index = 0; index < found->fileOf.size(); ++index)
                if (const auto file = found->fileOf[index])
                    found->outcomes[index].imported = std::move(imported[*file]);
            ended(std::move(found->outcomes));
        },
        [found, sought = std::move(sought)](const MediaContainer::Folders& folders) {
            std::vector<fs::path> files;
            found->outcomes.resize(sought.size());
            for (const Sought& each : sought) {
                std::error_code error;
                const auto place =
                    std::find_if(each.places.begin(), each.places.end(), [&](const fs::path& file) {
                        // A folder that is a symbolic link (a show's linked media folder) is never read.
                        return !fs::is_symlink(fs::symlink_status(file.parent_path(), error)) &&
                               fs::is_regular_file(file, error);
                    });
                found->fileOf.push_back(place == each.places.end() ? std::nullopt
                                                                   : std::optional(files.size()));
                if (place != each.places.end())
                    files.push_back(*place);
                const auto held = each.name ? MediaContainer::url(*each.name, folders) : std::nullopt;
                found->outcomes[found->fileOf.size() - 1].held = held && fs::is_regular_file(*held, error);
            }
            return files;
        });
}

void MediaImports::lookAtFiles(std::vector<fs::path> files, std::function<void()> look,
                               std::function<void()> found) {
    if (!MediaFileLooks::onWorkers()) {
        look();
        return found();
    }
    if (!queue_)
        return;
    queue_->add([look = std::move(look), found = std::move(found), cancelled = cancelled_,
                 ended = beginImport(std::move(files))]() mutable {
        if (*cancelled)
            return;
        look();
        postToMainQueue([found = std::move(found), cancelled, ended = std::move(ended)] {
            // The copies `found` asks for begin before the look ends: the import stays under way.
            if (!*cancelled)
                found();
            ended();
        });
    });
}

void MediaImports::copyFiles(std::vector<fs::path> files, bool together,
                             std::function<void(std::vector<FileOutcome>)> ended, Seek seek) {
    if (!queue_)
        return;
    auto run = std::make_shared<ImportRun>(ImportRun{.copies = {},
                                                     .failures = {},
                                                     .together = together,
                                                     .ended = std::move(ended),
                                                     .container = container_.weak_from_this(),
                                                     .cancelled = cancelled_,
                                                     .endImport = beginImport(files),
                                                     .mover = mover_,
                                                     .moves = moves_});
    queue_->add([run, files = std::move(files), folders = container_.folders(), copier = copier_,
                 seek = std::move(seek)]() mutable {
        if (seek)
            files = seek(folders);
        // Named here, not on the main thread: a name reads the file's size and dates.
        std::vector<Copy>& copies = run->copies;
        for (const fs::path& file : files) {
            MediaName name = MediaContainer::mediaName(file, std::nullopt, true, folders);
            const fs::path target = folders.staging / name.rawValue;
            std::error_code error;
            const bool held = target == file || fs::exists(fs::symlink_status(target, error));
            std::optional<fs::path> copy;
            if (!held) {
                const std::string copyName = std::string(unfinishedCopyPrefix) + randomIdentifier(12);
                noteStagingAreaNameOfThisRun(copyName);
                copy = folders.staging.parent_path() / copyName;
            }
            copies.push_back({file, std::move(name), std::move(copy)});
        }
        run->failures.resize(copies.size());
        const std::atomic<bool>& cancelled = *run->cancelled;
        for (std::size_t index = 0; index < copies.size() && !run->failedTogether(); ++index) {
            Copy& each = copies[index];
            if (!each.copy)
                continue;
            try {
                fs::create_directories(each.copy->parent_path());
                (*copier)(each.source, *each.copy, cancelled);
            } catch (const fs::filesystem_error& error) {
                if (!cancelled)
                    logTopic(Topic::mediaContainer, "The import of", each.source.string(),
                             "could not be copied:", error.code().message());
                run->failures[index] = Failure{each.source, error.code()};
                removeCopy(each);
                each.copy.reset();
            }
        }
        if (cancelled)
            return removeCopies(copies);
        // Moved in on a worker of their own: the staging area may lie on a share that stops
        // answering, and a whole import does not wait behind the next one's copy.
        if (auto moves = run->moves.lock())
            moves->add([run, staging = folders.staging] { moveImportIn(run, std::nullopt, staging); });
        else
            removeCopies(copies);
    });
}

} // namespace tandrel
