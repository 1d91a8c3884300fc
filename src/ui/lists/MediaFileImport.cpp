/*
 * Imports media files into a composition's store in three asynchronous stages: a worker checks
 * each file and probes each still's header, each still is then decoded through the thumbnail
 * cache, and once the shared PendingImport's waiting count reaches zero the store's import worker
 * copies the files. One PendingImport is shared by every callback of an import and holds the
 * container only weakly, so a vanished container ends the import silently. The first refusal in
 * file order ends the import with its message; importChosenMedia runs a single local file through
 * the same path.
 */
#include "ui/lists/MediaFileImport.h"

#include "media/MediaContainer.h"
#include "media/MediaContainerSource.h"
#include "media/MediaImports.h"
#include "media/decoding/ImageDecoding.h"
#include "media/decoding/ThumbnailCache.h"
#include "model/Composition.h"
#include "ui/lists/MediaFileKind.h"

#include <QString>
#include <QUrl>

namespace tandrel {

std::shared_ptr<MediaContainer> mediaContainerOf(const Composition* composition) {
    // Only a MediaContainerSource yields a container; a null composition, no container, or another
    // kind of source gives null.
    auto* source =
        composition ? dynamic_cast<MediaContainerSource*>(composition->mediaContainer().get()) : nullptr;
    return source ? source->container() : nullptr;
}

namespace {

namespace fs = std::filesystem;

std::string notAdded(const fs::path& file, const std::string& reason) {
    return "The file \"" + file.filename().string() + "\" was not added: " + reason + ".";
}

std::string notCopied(const fs::path& file, const std::error_code& error) {
    return "The file \"" + file.filename().string() +
           "\" could not be copied into the document: " + error.message() + ".";
}

bool isStill(const fs::path& file) {
    // A still is decided by its name alone, through the same layer-kind rules the lists apply.
    return layerKindForMediaName(file.filename().string()) == LayerKind::imageFile;
}

// An import whose stills are being decoded: its files are copied once the last one answers.
struct PendingImport {
    std::vector<fs::path> files;
    std::vector<MediaName> names; // by file, of the stills
    std::weak_ptr<MediaContainer> container;
    std::function<void(MediaFileImport)> ended;
    std::vector<std::optional<std::string>> refusals; // by file, of the stills whose decode failed
    // Counts outstanding answers; importMediaFiles starts it at 1 so that a decode answering early
    // cannot reach zero before every decode has been requested.
    std::size_t waiting = 0;
};

// Every still decoded: the first refusal told, or the files copied off the main thread and the
// outcome told once all of them are in the store.
void finish(const std::shared_ptr<PendingImport>& import, MediaContainer& container) {
    // Refusals are checked in file order, so the first failing file is reported even when a later
    // one failed sooner.
    for (std::size_t index = 0; index < import->files.size(); ++index)
        if (import->refusals[index])
            return import->ended({.error = notAdded(import->files[index], *import->refusals[index])});
    container.extension<MediaImports>().importFiles(import->files, [import](MediaImports::Outcome copied) {
        if (const auto* failure = std::get_if<MediaImports::Failure>(&copied))
            return import->ended({.error = notCopied(failure->file, failure->error)});
        MediaFileImport result;
        // Copied names are paired with the files by index: files a.png, b.mov give rows ("a",
        // names[0]) and ("b", names[1]).
        const auto& names = std::get<std::vector<MediaName>>(copied);
        for (std::size_t index = 0; index < names.size(); ++index)
            result.files.push_back({import->files[index].stem().string(), names[index].rawValue});
        import->ended(std::move(result));
    });
}

void settle(const std::shared_ptr<PendingImport>& import, MediaContainer& container) {
    // Only the last answer to arrive calls finish, so it runs once.
    if (--import->waiting == 0)
        finish(import, container);
}

// Decodes the still off the main thread as the thumbnail its rows will show.
void awaitDecode(const std::shared_ptr<PendingImport>& import, std::size_t index, MediaContainer& container) {
    const fs::path& file = import->files[index];
    const MediaName& name = import->names[index];
    container.extension<ThumbnailCache>().thumbnailOfSource(
        name, file, LayerKind::imageFile,
        [import, index, name](const std::shared_ptr<const Thumbnail>& made) {
            // The callback holds the container only weakly, so a container freed during the decode
            // ends the import with no call to `ended`.
            auto container = import->container.lock();
            if (!container)
                return;
            if (!made) {
                const auto& requests = container->extension<ThumbnailCache>().requests();
                // No failure recorded: the caches were emptied while it waited. It is decoded anew.
                if (!requests.hasFailed(name))
                    return awaitDecode(import, index, *container);
                import->refusals[index] =
                    requests.failureReason(name).value_or(stillRefusalDescription(StillRefusal::damaged));
            }
            settle(import, *container);
        });
}

} // namespace

std::string mediaCopyFailure(const std::vector<std::string>& names, const std::string& kind) {
    std::string text = "The media of ";
    // Names {"A", "B"} with kind "slide" give: The media of "A", "B" could not be copied into this
    // document, so those slides were not added.
    for (std::size_t index = 0; index < names.size(); ++index)
        text += (index ? ", \"" : "\"") + names[index] + "\"";
    return text + " could not be copied into this document, so " +
           (names.size() == 1 ? "that " + kind + " was" : "those " + kind + "s were") + " not added.";
}

void importMediaFiles(const std::vector<fs::path>& files, const std::shared_ptr<MediaContainer>& container,
                      std::function<void(MediaFileImport)> ended) {
    // With no store the refusal is reported before returning.
    if (!container)
        return ended({.error = "This document has no media folder to copy the files into."});
    // The files may lie on a volume that does not answer: the window's thread reads nothing of them.
    struct Look {
        std::vector<MediaName> names;
        std::optional<std::string> refused;
    };
    // The worker fills `look` and the main-thread completion reads it; sharing it keeps it alive
    // across both.
    auto look = std::make_shared<Look>();
    auto import = std::make_shared<PendingImport>(PendingImport{.files = files,
                                                                .names = {},
                                                                .container = container,
                                                                .ended = std::move(ended),
                                                                .refusals = {},
                                                                .waiting = 1});
    container->extension<MediaImports>().lookAtFiles(
        files,
        [look, files, folders = container->folders()] {
            // Sized to every file so indexes match `files`; files that are not stills keep a
            // default name.
            look->names.resize(files.size());
            // The loop stops at the first refusal, so later files are not examined.
            for (std::size_t index = 0; index < files.size() && !look->refused; ++index) {
                const fs::path& file = files[index];
                std::error_code error;
                if (!fs::is_regular_file(file, error))
                    look->refused = notCopied(
                        file, error ? error : std::make_error_code(std::errc::no_such_file_or_directory));
                else if (!isStill(file))
                    continue;
                else if (auto refusal = probeStillFile(file))
                    look->refused = notAdded(file, stillRefusalDescription(*refusal));
                else
                    look->names[index] = MediaContainer::mediaName(file, std::nullopt, true, folders);
            }
        },
        [import, look] {
            if (look->refused)
                return import->ended({.error = *look->refused});
            auto container = import->container.lock();
            // A container gone by now ends the import with no call to `ended`.
            if (!container)
                return;
            import->names = std::move(look->names);
            import->refusals.resize(import->files.size());
            for (std::size_t index = 0; index < import->files.size(); ++index)
                if (isStill(import->files[index])) {
                    ++import->waiting;
                    awaitDecode(import, index, *container);
                }
            // Drops the initial 1; with no stills, waiting reaches zero here and the files are
            // copied at once.
            settle(import, *container);
        });
}

void importChosenMedia(SlideData_v1 record, const std::shared_ptr<MediaContainer>& container,
                       std::function<void(ChosenMediaImport)> ended) {
    const QUrl url(QString::fromStdString(record.mediaIdentifier.value_or(std::string())));
    // Sources that are not local files, a record without an identifier among them, pass through
    // unchanged and nothing is copied.
    if (!url.isLocalFile())
        return ended({.record = std::move(record)});
    importMediaFiles(
        {url.toLocalFile().toStdString()}, container,
        [record = std::move(record), ended = std::move(ended)](MediaFileImport imported) mutable {
            if (imported.error)
                return ended({.error = std::move(imported.error)});
            // The record now names the copy in the store instead of the original URL.
            record.mediaIdentifier = imported.files.front().media;
            ended({.record = std::move(record)});
        });
}

} // namespace tandrel
