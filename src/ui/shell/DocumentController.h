#pragma once
// The open scene documents of the controller: new and opened documents, each in its own window,
// the recent-documents list, and the current scene, which a window's document becomes when the
// window receives it and stops being when it closes. Saving writes a scene package; closing an
// edited document asks first.
//
// No show on disk is replaced, moved or emptied unless the operator chose that show by its name and
// confirmed (the save dialog asks, see SceneFileChoice.h); a package is one file to the operator, so
// nothing inside one opens or is saved; one package is open in one window at most, as each window's
// save writes only its own media.
//
// A save is a state of its document, never a wait: the window and the cues go on while it is written
// (see BackgroundFileWork), and each command on a show being written either takes effect at once or
// is queued behind the save, as the window says:
// - at once: edits, cues, imports, a copy elsewhere (the recovery copy), New Scene, other shows;
// - queued: Save and Save As (the last asked for follows the save), closing the window ("closes once
//   it is saved"; edits made meanwhile are asked about then), a quit (it ends the program once the
//   saving windows closed, unless a question about them is cancelled or a new show is opened);
// - skipped: the autosave (the next round writes what the save did not take);
// - a termination waits for the save, then keeps what was performed and edited meanwhile, written
//   by the file work as well; a save, place write or these last words still under way after
//   terminationFileWorkWait are on a volume that does not answer: nothing more is written there,
//   and the show's place is kept outside it and its edits in a recovery copy in the recovery
//   folder, as the log says, with as long again, so that the program ends within twice that wait.
//
// A question never waits either (see Alert.h): the close question, the save and open dialogs and
// every alert are open while everything else goes on, and their answers act on the world as it
// stands when they come. While a window's question is up, its show's edits are the operator's to
// keep or discard (nothing writes them in place), a save or close asked of it waits for the answer,
// and the answer finds its window gone (a quit took it, a signal ended the program) or its show saved.
#include "model/foundation/ScopedObserver.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QMainWindow;
class QWidget;

namespace tandrel {

class AlertPresenter;
class FileWorkRunner;
class CurrentScene;
class NetworkPlayerPicker;
class RecentDocuments;
class SceneDocument;
class SceneFileDialogs;
class SceneDocumentWindowController;
class UserDefaults;

class DocumentController final : public QObject {
    Q_OBJECT

public:
    // Failures are reported through `alerts`.
    DocumentController(UserDefaults& defaults, CurrentScene& currentScene, AlertPresenter& alerts,
                       QObject* parent = nullptr);
    ~DocumentController() override;

    // Each shows its document's window; failures are shown in an alert and answer false. A package
    // already open brings its window forward; a path inside a package is refused. A package's window
    // shows once its media are staged.
    bool newDocument();
    bool openDocument(const std::filesystem::path& file);
    // The open dialog (a scene package is chosen as a whole), then the document chosen; a cancelled
    // dialog opens nothing (and, with no document open, counts as the last one closed).
    void openWithDialog(QWidget* parent);
    // Starts the save of the document as a scene package at `file` (its place from then on), noted
    // among the recent documents once written; a place inside a package or a package open in another
    // window is refused, with why, as the file work finds where `file` leads (the window's thread
    // never looks there), and reported as a failure of the write is when it ends. Answers false for
    // what ends at once. Asked while the document is being written, it follows that save (and
    // answers true).
    bool saveDocument(const std::shared_ptr<SceneDocument>& document, const std::filesystem::path& file);
    // The active window's document: in place when it has a file, else where the save dialog says.
    void saveActiveDocument();
    // Save As…: the active window's document, media and all, where the save dialog says (beside its
    // package to begin with); the window then edits the show saved there, and the one it came from
    // stays as it was last saved. The way to keep a show that cannot be saved where it is.
    void saveActiveDocumentAs();
    // Writes every edited document that has a place back to it, and the place of the screens of
    // every other one that has (see SceneDocument::writePlace); untitled ones wait for their first
    // save, and one whose close question is open for its answer. Runs every autosaveInterval; a
    // failure is told once in the document's window (no alert: nothing may stop the cue keys), the
    // first success after failures too.
    void autosaveDocuments();
    static constexpr std::chrono::seconds autosaveInterval{30};
    // Keeps every edited document without asking anyone (the program is being terminated): in place
    // when it has a file and no close question is open, else, or when that fails, as a recovery
    // copy beside it, or where that fails (an untitled one: at once) in the recovery folder; and
    // the place of the screens of every unedited one, all by the file work, each once its own work
    // under way ended; what is still under way after terminationFileWorkWait is kept elsewhere (see
    // above). Returns within twice that wait. Where each went, or why not, is logged.
    void saveEditsWithoutAsking();
    // How long a termination waits for the file work under way, and then for what it keeps elsewhere
    // (see above).
    static constexpr std::chrono::seconds terminationFileWorkWait{5};
    // Where untitled documents' recovery copies go; the user's documents folder unless set.
    void setRecoveryFolder(std::filesystem::path folder) { recoveryFolder_ = std::move(folder); }
    // Where the operator chooses the shows to save and open; the program's dialogs unless set.
    void setFileDialogs(std::unique_ptr<SceneFileDialogs> dialogs);
    // The documents in the order their windows opened.
    std::vector<std::shared_ptr<SceneDocument>> documents() const;

    // Runs on every new document window (the application's menus).
    void setWindowDecorator(std::function<void(QMainWindow&)> decorate) { decorate_ = std::move(decorate); }

    std::size_t documentCount() const { return windows_.size(); }
    // Whether a package is being opened or a document's file work is under way or waiting.
    bool hasFileWork() const;
    // Closes every document window as a quit does, asking about each edited show in turn, one
    // question at a time; a window being saved closes once written. A Cancel (closeCancelled) or
    // takeBackCloseAll ends the walk, leaving the windows not yet asked.
    void closeAllDocuments();
    void takeBackCloseAll();
    // Where the documents' file work runs; workers of the controller's own unless set (tests hold it).
    void setFileWorkRunner(std::unique_ptr<FileWorkRunner> runner);
    std::vector<std::filesystem::path> recentDocuments() const;

signals:
    void lastDocumentClosed();
    // The operator kept a window open that a quit was closing: Cancel on its question, or its save
    // failed.
    void closeCancelled();

private:
    struct OpenWindow;
    // A new document whose file work runs off the window's thread (see BackgroundFileWork).
    std::shared_ptr<SceneDocument> makeDocument();
    // What waited for the document's save to end: the next save asked for meanwhile, then the close.
    void followSave(const std::shared_ptr<SceneDocument>& document);
    // `then` runs only while the controller lives: a question may outlive it.
    template <typename Answer> std::function<void(Answer)> whileAlive(std::function<void(Answer)> then) {
        return [controller = QPointer<DocumentController>(this), then = std::move(then)](Answer answer) {
            if (controller)
                then(std::move(answer));
        };
    }
    // Starts the document's save at `file`, said in its window while it lasts; `ended` follows the
    // report of a failure (no alert when `quietly`). `vet` may refuse it there (SceneDocument::startSave).
    void startSave(OpenWindow& open, const std::filesystem::path& file, bool quietly,
                   std::function<void(std::exception_ptr failure)> ended,
                   std::function<void(const std::filesystem::path&)> vet = {});
    void show(std::shared_ptr<SceneDocument> document);
    // Saves in place, or where the save dialog says; a close waiting for it is taken back when nothing
    // is written.
    void save(OpenWindow& open);
    OpenWindow* windowOf(const SceneDocument* document) const;
    // The window the operator works in: the active one, else the last opened. Some window is open.
    OpenWindow& activeWindow() const;
    // Saves the window's document where the save dialog says, if the operator chooses a package.
    void chooseSaveTarget(OpenWindow& open, const std::string& title);
    // Asks whether to drop the imports still copying (when there are), then whether to save the
    // edits (when there are), and closes the window as answered.
    void askToClose(OpenWindow& open);
    void askToSave(OpenWindow& open);
    // Closes the window without asking again (once a save under way ended).
    void closeAnswered(OpenWindow& open);
    // A question was answered: the quit's walk goes on.
    void answered();
    void closeNextDocument();
    // The operator kept a window open: the quit's walk ends, and the shell takes the quit back.
    void closeTakenBack();
    // The save key taken while the window's close question waited for its answer saves, the window
    // kept.
    void followKeyedSave(const std::shared_ptr<SceneDocument>& document);
    // The termination keeps the window's show as saveEditsWithoutAsking says, by the file work;
    // `kept` follows once it is written (or could not be).
    void keepWithoutAsking(OpenWindow& open, std::function<void()> kept);
    void keepRecoveryCopy(SceneDocument& document, std::function<void()> kept);
    // Writes a copy of the document as it stands into `folder`, named there (recoveryCopyPath) by the
    // file work too: the folder's volume may not answer even a look. `written` gets the copy's place.
    void writeRecoveryCopy(
        const std::shared_ptr<SceneDocument>& document, const std::filesystem::path& folder,
        std::function<void(const std::filesystem::path& copy, std::exception_ptr failure)> written);
    // Writes the copy into the first of `folders`, else the next, on the file work.
    void keepRecoveryCopyIn(std::shared_ptr<SceneDocument> document,
                            std::vector<std::filesystem::path> folders, std::string failures,
                            std::function<void()> kept);
    // Logs where the edits of the show `name` were kept (or why not) and offers the copy first at
    // the next start.
    void noteRecoveryCopy(const std::string& name, const std::filesystem::path& copy,
                          std::exception_ptr failure);
    // The termination finds the document's file work held up on its volume: keeps what it can
    // elsewhere.
    void keepAwayFromHeldVolume(SceneDocument& document);
    // The window's picker over the current scene's player directory; owned by the window.
    NetworkPlayerPicker* makeNetworkPlayerPicker(QWidget& window);
    // When the window that was online closes, the show stays online in this one. While a drag runs,
    // the window's deletion and what follows the last one's close wait for the drag's end (see
    // DragLoop.h): the drag's loop may lie on top of the window's own mouse handling.
    void windowClosed(QWidget* window);
    // No document window is left: says so (lastDocumentClosed) once no drag runs.
    void noDocumentLeft();
    // The document window that is key, else the one that was key last. Some window must be open.
    SceneDocumentWindowController& nextKeyWindow() const;
    // The window whose document's package is at `file`, if any.
    OpenWindow* windowOpenAt(const std::filesystem::path& file) const;
    // The packages of the open documents other than `document`.
    std::vector<std::filesystem::path> packagesOpenBesides(const SceneDocument* document) const;

    UserDefaults& defaults_;
    CurrentScene& currentScene_;
    AlertPresenter& alerts_;
    std::unique_ptr<SceneFileDialogs> dialogs_;
    std::function<void(QMainWindow&)> decorate_;
    std::unique_ptr<FileWorkRunner> fileWork_;
    std::vector<std::unique_ptr<OpenWindow>> windows_;
    // Closed, hidden, and deleted once no drag runs.
    std::vector<std::unique_ptr<SceneDocumentWindowController>> closedWindows_;
    bool noDocumentLeftPutOff_ = false;
    // The program is being terminated: what follows a save is only its record, no close, no alert.
    bool terminating_ = false;
    QTimer autosaveTimer_;
    std::filesystem::path recoveryFolder_;
    // A quit is closing the windows, one question at a time.
    bool closingAll_ = false;
    // The packages whose reading is under way.
    std::vector<std::filesystem::path> opening_;
    // The recovery copies' names handed out, by the workers that write them: two shows of one name,
    // their copies written side by side, take two names.
    struct RecoveryCopyNames {
        std::mutex mutex;
        std::set<std::filesystem::path> taken;
    };
    std::shared_ptr<RecoveryCopyNames> recoveryCopyNames_ = std::make_shared<RecoveryCopyNames>();
};

// A package path in `folder` for a recovery copy of the document named `name` that takes no existing
// name, nor one `taken`: "<name> (Recovered).<extension>", else "<name> (Recovered 2).<extension>" and
// so on.
std::filesystem::path recoveryCopyPath(const std::filesystem::path& folder, const std::string& name,
                                       const std::set<std::filesystem::path>& taken = {});

} // namespace tandrel
