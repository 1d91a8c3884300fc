#include "media/MediaImports.h"

#include "media/FileCloning.h"
#include "media/MediaFileLooks.h"
#include "media/StagingAreaNames.h"
#include "model/foundation/Identifiers.h"
#include "model/foundation/MainQueue.h"
#include "model/foundation/NotificationCenter.h"
#include "model/foundation/RetiredWorkers.h"
#include "model/foundation/Topic.h"

#include <condition_variable>
#include <mutex>
#include <optional>

namespace tandrel {

namespace fs = std::filesystem;

namespace {

struct Copy {
    fs::path source;
    MediaName name;
    std::optional<fs::path> copy; // none when the store holds the file already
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

// Main thread: moves the whole copies into the store. A file whose copy failed, or cannot be moved
// in, has its failure told; imported together, the first failure ends the import and stores
// nothing more.
std::vector<MediaImports::FileOutcome>
adopt(MediaContainer& container, const std::vector<Copy>& copies,
      const std::vector<std::optional<MediaImports::Failure>>& failures, bool together) {
    if (together)
        for (const auto& failure : failures)
            if (failure)
                return {*failure};
    std::vector<MediaImports::FileOutcome> outcomes;
    for (std::size_t index = 0; index < copies.size(); ++index) {
        const Copy& each = copies[index];
        if (failures[index]) {
            outcomes.emplace_back(*failures[index]);
            continue;
        }
        try {
            if (each.copy)
                container.adoptImportedCopy(*each.copy, each.name);
            outcomes.emplace_back(each.name);
        } catch (const fs::filesystem_error& error) {
            logTopic(Topic::mediaContainer, "The import of", each.source.string(),
                     "could not be stored:", error.code().message());
            removeCopy(each);
            outcomes.emplace_back(MediaImports::Failure{each.source, error.code()});
            if (together) {
                removeCopies({copies.begin() + std::ptrdiff_t(index), copies.end()});
                return {outcomes.back()};
            }
        }
    }
    return outcomes;
}

} // namespace

MediaImports::MediaImports(MediaContainer& container)
    : container_(container),
      copier_(std::make_shared<const Copier>(
          [](const fs::path& source, const fs::path& target, const std::atomic<bool>& cancelled) {
              cloneItem(source, target, FileSharing::copyOnWrite, &cancelled);
          })) {}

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
                              [queue = std::move(queue_), &cut]() mutable {
                                  queue.reset();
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
                             std::function<void(std::vector<FileOutcome>)> ended) {
    if (!queue_)
        return;
    auto underWay = beginImport(files);
    queue_->add([files = std::move(files), folders = container_.folders(), ended = std::move(ended),
                 copier = copier_, together, cancelled = cancelled_, weak = container_.weak_from_this(),
                 underWay = std::move(underWay)]() mutable {
        // Named here, not on the main thread: a name reads the file's size and dates.
        std::vector<Copy> copies;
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
        std::vector<std::optional<Failure>> failures(copies.size());
        bool failed = false;
        for (std::size_t index = 0; index < copies.size() && !(failed && together); ++index) {
            const Copy& each = copies[index];
            if (!each.copy)
                continue;
            try {
                fs::create_directories(each.copy->parent_path());
                (*copier)(each.source, *each.copy, *cancelled);
            } catch (const fs::filesystem_error& error) {
                if (!*cancelled)
                    logTopic(Topic::mediaContainer, "The import of", each.source.string(),
                             "could not be copied:", error.code().message());
                failures[index] = Failure{each.source, error.code()};
                failed = true;
                removeCopy(each);
            }
        }
        if ((failed && together) || *cancelled)
            removeCopies(copies);
        if (*cancelled)
            return;
        const std::vector<Copy> made = copies;
        const bool posted =
            postToMainQueue([copies = std::move(copies), ended = std::move(ended), cancelled, weak, together,
                             failures = std::move(failures), underWay = std::move(underWay)] {
                underWay();
                auto container = weak.lock();
                if (!container || *cancelled)
                    return removeCopies(copies);
                ended(adopt(*container, copies, failures, together));
            });
        if (!posted)
            removeCopies(made);
    });
}

} // namespace tandrel
