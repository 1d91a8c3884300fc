#pragma once
// The copies of imported files into a container's staging directory. The main thread never copies
// a file's bytes: a large video, or fifty clips, would hold the window up for as long as the
// disk takes. Each file is copied on the container's import worker to a hidden name beside the
// staging directory, where no container lists it, so a save meanwhile neither names nor copies a
// half-made file. Once every file of an import is whole, a worker of the moves moves the copies into
// the staging directory (a rename: the main thread never looks at the staging area, which may lie
// on a share that stops answering), and the import ends on the main thread; files moved in where a
// save moved the staging directory away meanwhile follow it there first. A
// failure deletes every copy the import made, or, for an import whose files fail alone, the copy of
// that file only; each failure is logged as well as told to whoever imports. Work the container's
// end or the program's end cuts short stops within a step of its copy and ends nothing; nobody
// waits for it there, as a copy stuck in the kernel (a share that does not answer) sees no cut:
// whatever empties the staging area waits for it first (waitForCutImports), within its own bound.
#include "media/MediaContainer.h"
#include "model/foundation/WorkQueue.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

namespace tandrel {

class MediaImports : public MediaContainer::Extension {
public:
    // The file that could not be copied, and why.
    struct Failure {
        std::filesystem::path file;
        std::error_code error;
    };
    // The media names of the files, in their order, or the first failure.
    using Outcome = std::variant<std::vector<MediaName>, Failure>;
    // One file's media name, or why it could not be copied.
    using FileOutcome = std::variant<MediaName, Failure>;
    // Copies one file (or folder) to a target that does not exist yet, as cloneItem does.
    using Copier =
        std::function<void(const std::filesystem::path& source, const std::filesystem::path& target,
                           const std::atomic<bool>& cancelled)>;

    explicit MediaImports(MediaContainer& container);
    ~MediaImports() override;
    MediaImports(const MediaImports&) = delete;
    MediaImports& operator=(const MediaImports&) = delete;

    // Main thread. `ended` runs once, on the main thread in a later turn, unless the container or
    // its work ended first.
    void importFiles(std::vector<std::filesystem::path> files, std::function<void(Outcome)> ended);
    // The same, but a file that cannot be copied fails alone: the others are stored, and `ended`
    // gets every file's outcome in their order.
    void importEachFile(std::vector<std::filesystem::path> files,
                        std::function<void(std::vector<FileOutcome>)> ended);
    // A file of records from another document (pasted or dropped layers, slides, groups): imported
    // from the first of `places` that holds a regular file. `name`: the name the records give it,
    // of which is told whether the store holds a file already.
    struct Sought {
        std::vector<std::filesystem::path> places;
        std::optional<MediaName> name;
    };
    struct SoughtOutcome {
        std::optional<FileOutcome> imported; // none when no place held the file
        bool held = false;                   // the store holds `name`
    };
    // As importEachFile, the places and the store looked at on the import worker, never on the
    // main thread: they may lie on a share that stops answering.
    void importSoughtFiles(std::vector<Sought> sought, std::function<void(std::vector<SoughtOutcome>)> ended);
    // Runs `look` (what an import reads of `files` before their copies: their kinds, names and
    // headers) on the import worker, ahead of the copies asked for later, then `found` on the main
    // thread in a later turn, unless the container or its work ended first; an import under way
    // meanwhile. Where files are looked at where they are asked (MediaFileLooks), both run at once.
    void lookAtFiles(std::vector<std::filesystem::path> files, std::function<void()> look,
                     std::function<void()> found);
    // Moves a whole copy into a staging directory, as MediaContainer::moveImportedCopy does.
    using Mover = std::function<bool(const std::filesystem::path& copy, const MediaName& name,
                                     const std::filesystem::path& staging)>;

    // Replaces the copy of each file (tests hold it there).
    void setCopier(Copier copier);
    // Replaces the move of each whole copy into the staging directory (tests watch it there).
    void setMover(Mover mover);
    // Whether an import has not ended yet: ending the work now would drop it. Main thread.
    bool isImporting() const { return !underWay_->empty(); }
    // The files of the imports that have not ended yet, the oldest import's first. Main thread.
    std::vector<std::filesystem::path> filesUnderWay() const;
    // Posted on the main thread, with this as object, whenever an import begins or ends.
    static constexpr std::string_view importsDidChangeNotification = "mediaImportsDidChange";

    // Beginning with this, the hidden copies of imports in a staging area.
    static constexpr std::string_view unfinishedCopyPrefix = ".import-";

    void resetCaches() override {}
    void forgetFailure(const MediaName&) override {}
    void endWork() override;
    // Waits until the work of every import cut short ended, and with it every copy it made was
    // deleted. Any thread; one that may not wait long waits on a worker.
    static void waitForCutImports();

private:
    // `together`: the first failure stops the import and stores none of its files.
    // `seek`, when given, finds the files on the worker, in the folders of the moment.
    using Seek = std::function<std::vector<std::filesystem::path>(const MediaContainer::Folders&)>;
    void copyFiles(std::vector<std::filesystem::path> files, bool together,
                   std::function<void(std::vector<FileOutcome>)> ended, Seek seek = {});

    MediaContainer& container_;
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<const Copier> copier_;
    // Imports begun whose end has not run yet, by when they began, with their files (main thread).
    using UnderWay = std::map<std::uint64_t, std::vector<std::filesystem::path>>;
    // Adds an import under way; the returned end takes it away again.
    std::function<void()> beginImport(std::vector<std::filesystem::path> files);
    std::shared_ptr<UnderWay> underWay_ = std::make_shared<UnderWay>();
    std::uint64_t nextImport_ = 0;
    std::shared_ptr<const Mover> mover_;
    // None once the work ended.
    std::shared_ptr<WorkQueue> queue_ = std::make_shared<WorkQueue>("Media imports", 1);
    // Where whole copies are moved in, apart from the copies, so that one stuck on a share that does
    // not answer holds no other import's move.
    std::shared_ptr<WorkQueue> moves_ = std::make_shared<WorkQueue>("Import moves", 1);
};

} // namespace tandrel
