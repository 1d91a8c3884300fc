#pragma once
// One open show. The document owns the scene and its undo manager, reads a scene package or a
// gamma tool's file into the scene, saves the scene as a package (atomically: the old package
// stays whole until the new one replaces it) or exports it as a gamma tool's file, keeps the media
// container bound to the package's "Media" folder, counts the changes that make it edited, and
// keeps its window's player selection. The application's document controller drives it: it opens,
// saves, autosaves and closes, and answers the format questions. Main thread only, except
// writeDocumentData, which runs on any thread with a snapshot.
#include "document/DocumentError.h"
#include "document/DocumentTypes.h"
#include "document/FormatConfirmation.h"
#include "document/ScenePackage.h"
#include "model/SceneDocumentLink.h"
#include "model/foundation/ScopedObserver.h"
#include "model/foundation/TimerHandle.h"
#include "model/records/ModelEnumerations.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace tandrel {

class PlayerItem;
class Scene;
class SceneMediaStore;

// What the application does for a read beyond the format questions: report an error that arises
// after the read (the save of a converted copy), when nobody is waiting for it any more.
class DocumentInteraction : public FormatInteraction {
public:
    virtual void presentError(const DocumentError& error) = 0;
};

class SceneDocument final : public SceneDocumentLink, public std::enable_shared_from_this<SceneDocument> {
    struct Private {};

public:
    // Posted with the document as object.
    static constexpr std::string_view selectedPlayerDidChangeNotification = "selectedPlayerDidChange";
    static constexpr std::string_view selectedTrackDidChangeNotification = "selectedTrackDidChange";

    enum class ChangeKind { done = 0, undone = 1, cleared = 2, readOtherContents = 3 };
    // saveTo writes a copy and leaves the document where it is.
    enum class SaveOperation { save, saveAs, saveTo };

    // An untitled document with an empty scene on a temporary media container.
    static std::shared_ptr<SceneDocument> make();
    explicit SceneDocument(Private);
    ~SceneDocument() override;

    const std::shared_ptr<Scene>& scene() const { return scene_; }
    std::shared_ptr<MediaContainer> mediaContainer() const;

    // SceneDocumentLink
    std::shared_ptr<UndoManager> undoManager() const override { return undoManager_; }
    // The name given, else the file's name without extension, else "Untitled".
    std::string displayName() const override;
    void countEdit() override { updateChangeCount(ChangeKind::done); }
    void setDisplayName(std::optional<std::string> name) { displayName_ = std::move(name); }

    // --- File ---
    const std::optional<std::filesystem::path>& fileURL() const { return fileURL_; }
    // A new place rebinds the media container to its "Media" folder at once; the files an undo may
    // bring back follow it to the new staging directory, and the former one goes, as file work.
    void setFileURL(std::optional<std::filesystem::path> url);
    DocumentType fileType() const { return DocumentType::scenePackage; }

    // --- Reading (into a new document; the undo stack stays empty) ---
    // Opens the package, or imports the gamma tool's file (recognised by its extension), at `url`.
    // An imported file stays untitled, so no save ever replaces it with a package. Throws
    // DocumentError (logged); userCancelled and quitRequested are the user's answers.
    void open(const std::filesystem::path& url, const std::shared_ptr<DocumentInteraction>& interaction);
    // The same through the file work: `opened` is called once, with what failed or null, when the
    // document is read (at once for what fails before its media are staged).
    using Ended = std::function<void(std::exception_ptr failure)>;
    void open(const std::filesystem::path& url, const std::shared_ptr<DocumentInteraction>& interaction,
              Ended opened);
    // Reads the kept contents of a document that was never saved; it stays untitled.
    void restore(const std::filesystem::path& contents,
                 const std::shared_ptr<DocumentInteraction>& interaction);
    bool isLoading() const { return isLoading_; }

    // --- Writing ---
    // A package at `url` (file URL and change count follow unless saveTo), or, for the gamma tool's
    // type, an export that leaves the document as it is. Throws DocumentError; on failure what was
    // at `url` before is unchanged. Written here, on the calling thread (tools, tests, and the last
    // words of a terminated program, which may wait).
    void save(const std::filesystem::path& url, DocumentType type, SaveOperation operation);
    // The same through the file work: the document is saving until `ended` is called, with the
    // DocumentError thrown or null, on the window's thread. A copy elsewhere (saveTo) is written
    // beside the document's own file work, not behind it. Where `url` leads (its links) is looked up
    // by the file work only, as it stands when written: the window's thread never looks at the new
    // place. `vet`, when given, runs there first with `url` and refuses the save by throwing
    // DocumentError, whose message `ended` hears; nothing is written then.
    using Vet = std::function<void(const std::filesystem::path& url)>;
    void startSave(const std::filesystem::path& url, DocumentType type, SaveOperation operation, Ended ended,
                   Vet vet = {});
    // Saves in place (here) when the document has a file; an untitled document writes nothing here
    // and answers false.
    bool autosave();
    // The pieces of save for a write on another thread: the snapshot, its write, and the report
    // of its success with the change count the snapshot was taken at. The write first stages the
    // package's media that the scene no longer uses, then writes the package (throws DocumentError).
    SceneDocumentData makeDocumentData();
    static void writeDocumentData(const SceneDocumentData& data, const std::filesystem::path& url);

    // Where the document's file work runs: the copies of media and the writes of a save, the writes
    // of the place, the staging of a package's media on reading, and, after a save to a new place,
    // the staging of the files it left behind and the deletion of the former staging folders. The
    // window's thread neither copies a file's bytes, deletes one, nor waits for them: the application
    // runs each job on a worker and calls `ended` back on the window's thread with what the job
    // threw, never from within the call. Inline unless set (tools and tests).
    //
    // A document's jobs run one at a time, in the order they were asked for, so a place write asked
    // for before a save never lands over it. While its save is written the document is saving: edits,
    // cues and a copy elsewhere take effect at once; another save in place is refused here (the
    // controller queues it behind this one); a performance is written as soon as the save ends.
    using FileWork = std::function<void(std::function<void()> job, Ended ended)>;
    void setFileWork(FileWork work) { fileWork_ = std::move(work); }
    // Whether a save of this document is under way: no other save but a copy elsewhere starts
    // meanwhile, and the document does not close.
    bool isSaving() const { return isSaving_; }
    void didSave(const std::filesystem::path& url, SaveOperation operation,
                 std::uint64_t changeCountAtSnapshot);

    // Moves the document's package to `destination` (which must not exist), saving it first; a
    // failed save leaves it where it was and is thrown. An untitled document is saved there.
    void move(const std::filesystem::path& destination);

    // --- Changes ---
    void updateChangeCount(ChangeKind kind);
    std::uint64_t changeCount() const { return changeCount_; }
    bool isDocumentEdited() const { return changeCount_ != savedChangeCount_; }
    // Whether the contents came from elsewhere than the document's own file (a converted read).
    bool holdsOtherContents() const { return holdsOtherContents_; }

    // --- Place ---
    // Where the screens are in the show (slide, track, playing) is kept with it, so that a restarted
    // controller sends them back there, yet performing is no edit. A saved document without
    // unsaved edits writes its record alone into its package (the media stay as they are) within
    // placeWriteDelay of a performance, off the main thread, and stays unedited; an edited one
    // keeps its place with its edits (autosave, the write on termination), as its package holds
    // only what the operator saved. Where the package cannot take the place meanwhile, it is kept
    // outside the show within the same delay (see KeptPlaces.h). So a kill loses at most the last
    // placeWriteDelay of a performance.
    static constexpr std::chrono::seconds placeWriteDelay{1};
    // Whether a performance since the last write is not on disk yet.
    bool hasUnwrittenPlace() const { return placeChangeCount_ != placeWrittenCount_; }
    // Starts the write of the place now when it is due (see above), through the file work; one asked
    // for while another is written follows it. A failure is tried again at the next call. Where the
    // package cannot take the place (it refuses the write, or a save of it is under way), the place
    // is kept outside the show meanwhile (see KeptPlaces.h).
    void writePlace();
    // Called once, on the window's thread, when the place is first kept outside the show because its
    // package refused it, with why.
    void setPlaceKeptOutsideHandler(std::function<void(const std::string& why)> handler) {
        placeKeptOutside_ = std::move(handler);
    }
    // Keeps the place outside the show now, through the file work but not behind it, unless the
    // package or the kept file holds it already (the program ends while the package's volume holds
    // its file work up). Answers the kept file, where there is one and a place not written.
    std::optional<std::filesystem::path> keepPlaceOutside();
    // Whether any file work of the document is under way or waiting its turn.
    bool hasFileWork() const { return fileJobRunning_ || !fileJobs_.empty() || keptWriting_; }

    // --- Selection of the window ---
    const std::shared_ptr<PlayerItem>& selectedPlayer() const { return selectedPlayer_; }
    void setSelectedPlayer(std::shared_ptr<PlayerItem> player);
    const std::shared_ptr<PlayerItem>& lastSelectedPlayer() const { return lastSelectedPlayer_; }
    // The special tracks the scene's players are on.
    std::set<SpecialTrack> activeSpecialTracks() const;

    // Ends the imports under way (dropping them) and deletes the temporary staging directory of the
    // media container, as file work after the document's own.
    void close();

private:
    void setUp();
    // `onWorker` runs the file work through fileWork_, else here.
    void read(const std::filesystem::path& url, bool takesFile,
              const std::shared_ptr<DocumentInteraction>& interaction, bool onWorker, Ended read);
    void readPackage(const std::filesystem::path& url, bool takesFile,
                     const std::shared_ptr<DocumentInteraction>& interaction, bool onWorker, Ended read);
    void importGammaToolFile(const std::filesystem::path& url);
    // What the format question decided beyond the read: a document to leave untitled, a copy to save.
    void followRead(const FormatDecision& decision, const std::shared_ptr<DocumentInteraction>& interaction);
    void save(const std::filesystem::path& url, DocumentType type, SaveOperation operation, bool onWorker,
              Ended ended, Vet vet);
    // setFileURL and didSave with the place a save's file work found `url` leads to: nothing is
    // looked at here.
    void takeFilePlace(std::optional<std::filesystem::path> place);
    void didSaveAt(const std::filesystem::path& place, SaveOperation operation,
                   std::uint64_t changeCountAtSnapshot);
    // Applies read contents: the package's container (its media staged first) and the record.
    void load(SceneDocumentData data, bool onWorker, Ended loaded);
    void saveConvertedCopy(const std::filesystem::path& url,
                           const std::shared_ptr<DocumentInteraction>& interaction);
    void playerListDidChange();
    void placeDidChange();
    // Keeps the place outside the show whose package is at `package` (off this thread), unless kept
    // already; `refusal` is why the package did not take it, empty while a save is under way.
    void keepPlaceOutside(const std::filesystem::path& package, const std::string& refusal);
    void logPlaceNotKept(const std::string& why) const;
    // Starts the timer of the place write, unless it runs already.
    void schedulePlaceWrite();
    // Posts displayNameDidChangeNotification when the name is no longer `before`.
    void announceDisplayNameChange(const std::string& before);
    bool isInScene(const std::shared_ptr<PlayerItem>& item) const;

    std::shared_ptr<SceneMediaStore> mediaStore_;
    std::shared_ptr<Scene> scene_;
    std::shared_ptr<UndoManager> undoManager_;
    std::optional<std::filesystem::path> fileURL_;
    std::optional<std::string> displayName_;
    std::shared_ptr<PlayerItem> selectedPlayer_;
    std::shared_ptr<PlayerItem> lastSelectedPlayer_;
    // Runs `job` through the file work (here when none is set, or not `onWorker`) after the jobs
    // asked for before it.
    void runFileWork(std::function<void()> job, Ended ended, bool onWorker = true);
    void runNextFileJob();

    FileWork fileWork_;
    std::deque<std::pair<std::function<void()>, Ended>> fileJobs_;
    bool fileJobRunning_ = false;
    // What follows a job is running: jobs it asks for wait until it returned.
    bool endingFileJob_ = false;
    bool isSaving_ = false;
    bool isLoading_ = false;
    bool holdsOtherContents_ = false;
    std::uint64_t changeCount_ = 0;
    std::uint64_t savedChangeCount_ = 0;
    std::uint64_t placeChangeCount_ = 0;
    std::uint64_t placeWrittenCount_ = 0;
    bool placeWriting_ = false;
    // The package the save under way writes in place, as asked for: where it leads is the file
    // work's to look up.
    std::optional<std::filesystem::path> savingTo_;
    std::uint64_t placeKeptCount_ = 0;
    bool keptWriting_ = false;
    std::function<void(const std::string&)> placeKeptOutside_;
    bool toldPlaceKeptOutside_ = false;
    TimerHandle placeWriteTimer_;
    ScopedObserver sceneDataObserver_;
    ScopedObserver playerListObserver_;
};

} // namespace tandrel
