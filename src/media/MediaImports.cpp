#include "media/MediaImports.h"

#include "media/FileCloning.h"
#include "model/foundation/Identifiers.h"
#include "model/foundation/MainQueue.h"

#include <optional>

namespace tandrel {

namespace fs = std::filesystem;

namespace {

struct Copy {
    fs::path source;
    MediaName name;
    std::optional<fs::path> copy; // none when the store holds the file already
};

void removeCopies(const std::vector<Copy>& copies) {
    for (const auto& each : copies)
        if (each.copy) {
            std::error_code ignored;
            fs::remove_all(*each.copy, ignored);
        }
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

void MediaImports::endWork() {
    cancelled_->store(true);
    queue_.stop();
}

void MediaImports::setCopier(Copier copier) {
    copier_ = std::make_shared<const Copier>(std::move(copier));
}

void MediaImports::importFiles(std::vector<fs::path> files, std::function<void(Outcome)> ended) {
    std::vector<Copy> copies;
    const fs::path staging = container_.stagingDirectoryURL();
    for (const fs::path& file : files) {
        MediaName name = container_.mediaName(file, std::nullopt, true);
        const fs::path target = staging / name.rawValue;
        std::error_code error;
        const bool held = target == file || fs::exists(fs::symlink_status(target, error));
        std::optional<fs::path> copy;
        if (!held)
            copy = staging.parent_path() / (std::string(unfinishedCopyPrefix) + randomIdentifier(12));
        copies.push_back({file, std::move(name), std::move(copy)});
    }
    queue_.add([copies = std::move(copies), ended = std::move(ended), copier = copier_,
                cancelled = cancelled_, weak = container_.weak_from_this()]() mutable {
        std::optional<Failure> failure;
        for (const Copy& each : copies) {
            if (!each.copy)
                continue;
            try {
                fs::create_directories(each.copy->parent_path());
                (*copier)(each.source, *each.copy, *cancelled);
            } catch (const fs::filesystem_error& error) {
                failure = Failure{each.source, error.code()};
                break;
            }
        }
        if (failure || *cancelled)
            removeCopies(copies);
        if (*cancelled)
            return;
        const std::vector<Copy> made = copies;
        const bool posted = postToMainQueue([copies = std::move(copies), ended = std::move(ended), cancelled,
                                             weak, failure = std::move(failure)] {
            auto container = weak.lock();
            if (!container || *cancelled)
                return removeCopies(copies);
            if (failure)
                return ended(*failure);
            std::vector<MediaName> names;
            for (std::size_t index = 0; index < copies.size(); ++index) {
                const Copy& each = copies[index];
                try {
                    if (each.copy)
                        container->adoptImportedCopy(*each.copy, each.name);
                } catch (const fs::filesystem_error& error) {
                    removeCopies({copies.begin() + std::ptrdiff_t(index), copies.end()});
                    return ended(Failure{each.source, error.code()});
                }
                names.push_back(each.name);
            }
            ended(std::move(names));
        });
        if (!posted)
            removeCopies(made);
    });
}

} // namespace tandrel
