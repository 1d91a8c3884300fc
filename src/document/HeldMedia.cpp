/*
 * Keeps media files reachable after a save prunes the package or the staging directory changes, by
 * copying them into the staging directory under their media names. stage is the one place files
 * are copied, and the three entry points only choose which names need it. heldFiles must run
 * before the container is rebound so that stageFilesLeftBehind can restage what it no longer
 * finds.
 */
#include "document/HeldMedia.h"

#include "document/DocumentFiles.h"
#include "media/FileCloning.h"
#include "media/MediaNaming.h"

namespace fs = std::filesystem;

namespace tandrel {

namespace {

// Copies `source` into the staging directory as `name` unless something is staged under it.
void stage(MediaContainer& container, const MediaName& name, const fs::path& source) {
    const fs::path target = container.stagingDirectoryURL() / name.rawValue;
    // An existing staged copy is kept as it is, and a source that cannot be copied is skipped
    // silently.
    if (itemExists(target) || !isCopyableMediaItem(source))
        return;
    container.createStagingDirectory();
    try {
        cloneItem(source, target, FileSharing::hardLinkAllowed);
    } catch (const fs::filesystem_error& error) {
        // Staged meanwhile (an import, on another thread): the same name is the same file.
        if (error.code() != std::errc::file_exists)
            throw;
    }
}

} // namespace

void stageMediaLeavingPackage(MediaContainer& container, const std::unordered_set<MediaName>& inUse) {
    const std::optional<fs::path> mediaDirectory = container.mediaDirectoryURL();
    if (!mediaDirectory)
        return;
    std::unordered_set<std::string> kept;
    for (const MediaName& name : inUse) {
        kept.insert(name.rawValue);
        for (const std::string& extension : MediaContainer::derivedExtensions())
            kept.insert(derivedFileName(name.rawValue, extension));
    }
    // Names that are not safe file names are never staged, even when unused.
    for (const MediaName& name : container.mediaDirectoryNames())
        if (kept.count(name.rawValue) == 0 && name.isSafeFileName())
            stage(container, name, *mediaDirectory / name.rawValue);
}

HeldFiles heldFiles(const MediaContainer& container) {
    HeldFiles held;
    for (const MediaName& name : container.stagedMediaNames())
        if (auto file = container.url(name); file && itemExists(*file))
            held.emplace_back(name, *file);
    return held;
}

void stageFilesLeftBehind(MediaContainer& container, const HeldFiles& held) {
    for (const auto& [name, file] : held)
        if (auto found = container.url(name); found && !itemExists(*found))
            stage(container, name, file);
}

} // namespace tandrel
