#include "ui/shell/DocumentController.h"

#include "app/CurrentScene.h"
#include "app/RecentDocuments.h"
#include "document/DocumentTypes.h"
#include "document/SceneDocument.h"
#include "media/MediaImports.h"
#include "model/foundation/QuitBegun.h"
#include "model/foundation/Topic.h"
#include "players/PlayerServerManager.h"
#include "ui/canvas/PreviewCanvas.h"
#include "ui/controls/DragLoop.h"
#include "ui/controls/NoticeBar.h"
#include "ui/controls/QtText.h"
#include "ui/editing/PlaybackCompositor.h"
#include "ui/inspectors/ItemInspectorPane.h"
#include "ui/inspectors/PlayerInspectorPane.h"
#include "ui/lists/PlayerListView.h"
#include "ui/shell/BackgroundFileWork.h"
#include "ui/shell/DocumentsFolder.h"
#include "ui/shell/NetworkPlayerPickers.h"
#include "ui/shell/QtAlertPresenter.h"
#include "ui/shell/SceneFileChoice.h"
#include "ui/shell/SceneFileDialogs.h"
#include "ui/transport/PlayerErrorPane.h"
#include "ui/transport/TransportBar.h"
#include "ui/window/DocumentPanes.h"
#include "ui/window/SceneDocumentWindowController.h"

#include <QApplication>
#include <QPointer>
#include <QScopedValueRollback>
#include <QStandardPaths>

#include <algorithm>
#include <limits>
#include <set>
#include <utility>

namespace tandrel {

namespace {

// Answers the format questions of a read with alerts and a save dialog, which may not take the
// packages open in windows.
class DialogInteraction final : public DocumentInteraction {
public:
    DialogInteraction(AlertPresenter& alerts, SceneFileDialogs& dialogs,
                      std::vector<std::filesystem::path> openPackages)
        : alerts_(alerts), dialogs_(dialogs), openPackages_(std::move(openPackages)) {}

    void askFormatChange(const FormatQuestion& question,
                         std::function<void(AlertResponse)> answered) override {
        Alert alert{Alert::Style::warning, question.message, question.informativeText, {}};
        for (const auto& button : question.buttons)
            alert.buttons.push_back(button.title);
        alerts_.ask(alert, [answered = std::move(answered)](std::size_t chosen) {
            answered(static_cast<AlertResponse>(static_cast<int>(AlertResponse::firstButton) +
                                                static_cast<int>(chosen)));
        });
    }
    void chooseCopyLocation(const CopyLocationRequest& request,
                            std::function<void(CopyLocationAnswer)> answered) override {
        dialogs_.chooseSaveTarget(
            nullptr, {request.title, request.directory, request.name, openPackages_},
            [answered = std::move(answered)](std::optional<std::filesystem::path> file) {
                if (!file)
                    return answered({});
                answered({true, std::move(*file)});
            });
    }
    void presentError(const DocumentError& error) override {
        alerts_.ask({Alert::Style::warning, "The document could not be saved.", error.what(), {"OK"}});
    }

private:
    AlertPresenter& alerts_;
    SceneFileDialogs& dialogs_;
    std::vector<std::filesystem::path> openPackages_;
};

// TANDREL_AUTOSAVE_SECONDS moves the autosave: tests that drive the program step by step set it far
// out, as an autosave between two of their steps on a slow machine would save what they check unsaved.
std::chrono::milliseconds configuredAutosaveInterval() {
    bool valid = false;
    const int seconds = qEnvironmentVariableIntValue("TANDREL_AUTOSAVE_SECONDS", &valid);
    if (!valid || seconds <= 0)
        return DocumentController::autosaveInterval;
    return std::chrono::seconds(std::min(seconds, std::numeric_limits<int>::max() / 1000));
}

} // namespace

struct DocumentController::OpenWindow {
    std::shared_ptr<SceneDocument> document;
    std::unique_ptr<SceneDocumentWindowController> window;
    bool autosaveFailing = false;
    // While the operator is asked whether to save the edits, they are the operator's to keep or
    // discard: nothing writes them in place meanwhile (the autosave comes round, and a signal may end
    // the program under the question).
    bool closeQuestionOpen = false;
    // The question whether to drop the imports still copying, or the save dialog, is up.
    bool importsQuestionOpen = false;
    bool saveDialogOpen = false;
    // The operator answered the questions to close: the close under way passes.
    bool closeAnswered = false;
    // The operator closed the window while its show was being written: it closes once written.
    bool closeAfterSave = false;
    // A save the operator asked for while the show was being written follows that one: where it was
    // asked to go, or else in place.
    std::optional<std::filesystem::path> saveAfterSave;
    bool saveInPlaceAfterSave = false;
    // A save key the window took while a question to close it waited for its answer (typed as the
    // answer was given, before it came): the answer decides it. Save and "Don't Save" make it moot;
    // Cancel keeps the window, and the key then saves (followKeyedSave).
    enum class KeyedSave { none, inPlace, elsewhere };
    KeyedSave keyedSave = KeyedSave::none;

    // Something the operator is asked about this window is up: its answer decides what follows.
    bool asking() const { return closeQuestionOpen || importsQuestionOpen || saveDialogOpen; }
    bool askingToClose() const { return closeQuestionOpen || importsQuestionOpen; }
};

DocumentController::DocumentController(UserDefaults& defaults, CurrentScene& currentScene,
                                       AlertPresenter& alerts, QObject* parent)
    : QObject(parent), defaults_(defaults), currentScene_(currentScene), alerts_(alerts),
      dialogs_(makeSceneFileDialogs(alerts)), fileWork_(std::make_unique<BackgroundFileWork>()),
      recoveryFolder_(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString()) {
    autosaveTimer_.setInterval(configuredAutosaveInterval());
    connect(&autosaveTimer_, &QTimer::timeout, this, &DocumentController::autosaveDocuments);
    autosaveTimer_.start();
}

DocumentController::~DocumentController() {
    for (auto& open : windows_)
        open->document->close();
}

void DocumentController::setFileWorkRunner(std::unique_ptr<FileWorkRunner> runner) {
    fileWork_ = std::move(runner);
}

std::vector<std::filesystem::path> DocumentController::recentDocuments() const {
    return RecentDocuments(defaults_).paths();
}

bool DocumentController::newDocument() {
    show(makeDocument());
    return true;
}

std::shared_ptr<SceneDocument> DocumentController::makeDocument() {
    auto document = SceneDocument::make();
    document->setFileWork([this](std::function<void()> job, SceneDocument::Ended ended) {
        fileWork_->run(std::move(job), std::move(ended));
    });
    std::weak_ptr<SceneDocument> weak = document;
    document->setPlaceKeptOutsideHandler([controller = QPointer(this), weak](const std::string& why) {
        auto kept = weak.lock();
        if (OpenWindow* open = kept && controller ? controller->windowOf(kept.get()) : nullptr)
            open->window->showNotice(
                QStringLiteral("Where the screens are in “") + qt(kept->displayName()) +
                QStringLiteral("” is kept outside the show, as its volume refuses it (") + qt(why) +
                QStringLiteral(")."));
    });
    return document;
}

bool DocumentController::hasFileWork() const {
    return !opening_.empty() || std::any_of(windows_.begin(), windows_.end(),
                                            [](const auto& open) { return open->document->hasFileWork(); });
}

void DocumentController::closeAllDocuments() {
    closingAll_ = true;
    closeNextDocument();
}

void DocumentController::takeBackCloseAll() {
    closingAll_ = false;
}

void DocumentController::closeNextDocument() {
    while (closingAll_) {
        // One question at a time: its answer goes on with the others.
        if (std::any_of(windows_.begin(), windows_.end(), [](const auto& open) { return open->asking(); }))
            return;
        auto next = std::find_if(windows_.begin(), windows_.end(),
                                 [](const auto& open) { return !open->closeAfterSave; });
        if (next == windows_.end()) {
            closingAll_ = false;
            return;
        }
        const std::shared_ptr<SceneDocument> document = (*next)->document;
        if ((*next)->window->close())
            continue;
        // Not closed: it is asked about, or closes once saved; anything else keeps it, and the quit.
        if (const OpenWindow* open = windowOf(document.get());
            open && !open->asking() && !open->closeAfterSave)
            closingAll_ = false;
    }
}

void DocumentController::answered() {
    if (closingAll_)
        closeNextDocument();
}

void DocumentController::closeTakenBack() {
    closingAll_ = false;
    emit closeCancelled();
}

void DocumentController::followSave(const std::shared_ptr<SceneDocument>& document) {
    OpenWindow* open = windowOf(document.get());
    if (!open || document->isSaving() || terminating_)
        return;
    const bool inPlace = std::exchange(open->saveInPlaceAfterSave, false);
    std::optional<std::filesystem::path> next = std::exchange(open->saveAfterSave, std::nullopt);
    if (!next && inPlace && document->fileURL() && document->isDocumentEdited())
        next = document->fileURL();
    if (next && saveDocument(document, *next) && document->isSaving())
        return;
    if (!std::exchange(open->closeAfterSave, false))
        return;
    // Edits made while it was written are asked about as any others.
    open->window->close();
}

void DocumentController::setFileDialogs(std::unique_ptr<SceneFileDialogs> dialogs) {
    dialogs_ = std::move(dialogs);
}

bool DocumentController::openDocument(const std::filesystem::path& file) {
    auto refuse = [&](const std::string& why) {
        alerts_.ask({Alert::Style::warning,
                     "The document “" + file.filename().string() + "” could not be opened.",
                     why,
                     {"OK"}});
        return false;
    };
    // What lies in a package is the package's own: its next save would delete it under the document.
    if (const auto package = enclosingPackage(file); package && !samePlace(*package, file))
        return refuse("It lies inside the show “" + package->filename().string() +
                      "”, which opens only as a whole.");
    if (OpenWindow* open = windowOpenAt(file)) {
        open->window->raise();
        open->window->activateWindow();
        return true;
    }
    // The window is served while the package's media is staged: the same show asked for meanwhile
    // is the one coming, not a second window on it.
    if (std::any_of(opening_.begin(), opening_.end(),
                    [&](const auto& place) { return samePlace(place, file); }))
        return true;
    opening_.push_back(file);
    auto document = makeDocument();
    // Failures found before the media are staged come back within the call.
    auto failedAtOnce = std::make_shared<std::optional<bool>>();
    document->open(file,
                   std::make_shared<DialogInteraction>(alerts_, *dialogs_, packagesOpenBesides(nullptr)),
                   [this, file, document, failedAtOnce, refuse](std::exception_ptr failure) {
                       std::erase(opening_, file);
                       *failedAtOnce = bool(failure);
                       if (!failure) {
                           RecentDocuments(defaults_).note(std::filesystem::absolute(file));
                           show(document);
                           return;
                       }
                       document->close();
                       try {
                           std::rethrow_exception(failure);
                       } catch (const DocumentError& error) {
                           if (error.code == DocumentError::Code::quitRequested) {
                               quitBegun::mark();
                               QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
                           } else if (error.code != DocumentError::Code::userCancelled)
                               refuse(error.what());
                       } catch (const std::exception& error) {
                           refuse(error.what());
                       }
                       if (windows_.empty())
                           noDocumentLeft();
                   });
    return !failedAtOnce->value_or(false);
}

void DocumentController::openWithDialog(QWidget* parent) {
    dialogs_->chooseOpenTarget(parent, whileAlive<std::optional<std::filesystem::path>>(
                                           [this](std::optional<std::filesystem::path> chosen) {
                                               if (chosen)
                                                   openDocument(*chosen);
                                               else if (windows_.empty())
                                                   noDocumentLeft();
                                           }));
}

bool DocumentController::saveDocument(const std::shared_ptr<SceneDocument>& document,
                                      const std::filesystem::path& file) {
    OpenWindow* open = windowOf(document.get());
    if (!open)
        return false;
    // The window is served while a save is written: a save asked for meanwhile follows it.
    if (document->isSaving()) {
        open->saveAfterSave = file;
        return true;
    }
    // Judged where the save is written, as the place stands then: where `file` leads, and where the
    // open packages lie, may be on a volume that does not answer.
    auto vet = [openPackages = packagesOpenBesides(document.get())](const std::filesystem::path& place) {
        if (const auto refusal = saveRefusal(place, openPackages))
            throw DocumentError(DocumentError::Code::writeFailed,
                                refusal->message + " " + refusal->informativeText);
    };
    // What ends at once answers now; a write answers true while under way.
    auto endedAtOnce = std::make_shared<std::optional<bool>>();
    startSave(
        *open, file, false, [endedAtOnce](std::exception_ptr failure) { *endedAtOnce = !failure; },
        std::move(vet));
    return endedAtOnce->value_or(true);
}

void DocumentController::startSave(OpenWindow& open, const std::filesystem::path& file, bool quietly,
                                   std::function<void(std::exception_ptr)> ended,
                                   std::function<void(const std::filesystem::path&)> vet) {
    const std::shared_ptr<SceneDocument> document = open.document;
    QPointer<SceneDocumentWindowController> window = open.window.get();
    const QString saving = QStringLiteral("Saving “") + qt(document->displayName()) +
                           QStringLiteral("”… The show goes on meanwhile.");
    QTimer::singleShot(fileWorkLastingAfter, window, [window, document, saving] {
        if (document->isSaving())
            window->showNotice(saving);
    });
    const std::string name = document->displayName();
    document->startSave(
        file, DocumentType::scenePackage, SceneDocument::SaveOperation::saveAs,
        [this, document, window, saving, file, quietly, name, ended](std::exception_ptr failure) {
            if (window && window->noticeBar().message() == saving)
                window->noticeBar().hide();
            if (!failure) {
                RecentDocuments(defaults_).note(std::filesystem::absolute(file));
                if (window)
                    window->documentDidSave();
                // The bar's word that its autosave fails no longer holds once the operator saved it
                // (an autosave that works says so itself).
                if (OpenWindow* saved = windowOf(document.get());
                    saved && !quietly && std::exchange(saved->autosaveFailing, false))
                    saved->window->showNotice(QStringLiteral("The document “") + qt(document->displayName()) +
                                              QStringLiteral("” is saved."));
            } else if (!quietly && !terminating_) {
                try {
                    std::rethrow_exception(failure);
                } catch (const std::exception& error) {
                    alerts_.ask({Alert::Style::warning,
                                 "The document “" + name + "” could not be saved.",
                                 error.what(),
                                 {"OK"}});
                }
            }
            if (OpenWindow* open = windowOf(document.get()); open && failure && open->closeAfterSave) {
                // Nothing was written: the window stays, and so do the edits.
                open->closeAfterSave = false;
                closeTakenBack();
            }
            ended(failure);
            followSave(document);
        },
        std::move(vet));
}

DocumentController::OpenWindow* DocumentController::windowOf(const SceneDocument* document) const {
    auto found = std::find_if(windows_.begin(), windows_.end(),
                              [document](const auto& open) { return open->document.get() == document; });
    return found == windows_.end() ? nullptr : found->get();
}

DocumentController::OpenWindow& DocumentController::activeWindow() const {
    auto active = std::find_if(windows_.begin(), windows_.end(),
                               [](const auto& open) { return open->window->isActiveWindow(); });
    return active == windows_.end() ? *windows_.back() : **active;
}

void DocumentController::saveActiveDocument() {
    if (!windows_.empty())
        save(activeWindow());
}

void DocumentController::saveActiveDocumentAs() {
    if (windows_.empty())
        return;
    OpenWindow& open = activeWindow();
    // The question up about it answers first.
    if (open.asking()) {
        if (open.askingToClose())
            open.keyedSave = OpenWindow::KeyedSave::elsewhere;
        return;
    }
    chooseSaveTarget(open, "Save As");
}

void DocumentController::chooseSaveTarget(OpenWindow& open, const std::string& title) {
    const auto& place = open.document->fileURL();
    open.saveDialogOpen = true;
    dialogs_->chooseSaveTarget(
        open.window.get(),
        {title, place ? place->parent_path() : std::filesystem::path(documentsFolder().toStdString()),
         open.document->displayName() + "." + std::string(scenePackageExtension),
         packagesOpenBesides(open.document.get())},
        whileAlive<std::optional<std::filesystem::path>>(
            [this, document = open.document](std::optional<std::filesystem::path> file) {
                OpenWindow* open = windowOf(document.get());
                if (!open)
                    return;
                open->saveDialogOpen = false;
                // Checked again as the world stands now (saveDocument refuses a package opened
                // meanwhile); a close waiting for this save goes with it.
                if (!(file && saveDocument(document, *file)) && std::exchange(open->closeAfterSave, false))
                    closeTakenBack();
                answered();
            }));
}

void DocumentController::save(OpenWindow& open) {
    // The question up about it answers first (Save is one of its answers).
    if (open.asking()) {
        if (open.askingToClose() && open.keyedSave == OpenWindow::KeyedSave::none)
            open.keyedSave = OpenWindow::KeyedSave::inPlace;
        return;
    }
    // Its place may be chosen by the save under way: this one follows it there.
    if (open.document->isSaving()) {
        open.saveInPlaceAfterSave = true;
        return;
    }
    if (const std::optional<std::filesystem::path> file = open.document->fileURL()) {
        if (!saveDocument(open.document, *file) && std::exchange(open.closeAfterSave, false))
            closeTakenBack();
        return;
    }
    chooseSaveTarget(open, "Save Scene");
}

void DocumentController::autosaveDocuments() {
    for (const auto& open : windows_) {
        // One being written now is written again in the next round.
        if (open->closeQuestionOpen || !open->document->fileURL() || open->document->isSaving())
            continue;
        // A place that could not be written before is tried again at this rhythm.
        if (!open->document->isDocumentEdited()) {
            open->document->writePlace();
            continue;
        }
        const QString name = qt(open->document->displayName());
        // A failure is told once, in the window's bar, so that nothing stops the show; the next
        // rounds retry quietly, and the first that works says so.
        startSave(*open, *open->document->fileURL(), true,
                  [this, document = open->document, name](std::exception_ptr failure) {
                      OpenWindow* open = windowOf(document.get());
                      if (!open)
                          return;
                      if (!failure) {
                          if (std::exchange(open->autosaveFailing, false))
                              open->window->showNotice(QStringLiteral("The document “") + name +
                                                       QStringLiteral("” is autosaved again."));
                          return;
                      }
                      if (std::exchange(open->autosaveFailing, true))
                          return;
                      try {
                          std::rethrow_exception(failure);
                      } catch (const std::exception& error) {
                          open->window->showNotice(QStringLiteral("The document “") + name +
                                                   QStringLiteral("” could not be autosaved. ") +
                                                   qt(error.what()) +
                                                   QStringLiteral(" It will be tried again."));
                      }
                  });
    }
}

void DocumentController::saveEditsWithoutAsking() {
    const QScopedValueRollback terminating(terminating_, true);
    // The shows whose last words are not written yet: each waits for its own file work, then is
    // written by the file work too, the window's thread never writing or waiting on a show's volume.
    auto unwritten = std::make_shared<std::set<const SceneDocument*>>();
    std::set<const SceneDocument*> begun;
    auto writeThoseReady = [&] {
        for (const auto& open : windows_) {
            SceneDocument& document = *open->document;
            // A save under way ends first: what was edited and performed meanwhile is kept after it.
            if (document.hasFileWork() || !begun.insert(&document).second)
                continue;
            unwritten->insert(&document);
            keepWithoutAsking(*open, [unwritten, &document] { unwritten->erase(&document); });
        }
    };
    const auto deadline = std::chrono::steady_clock::now() + terminationFileWorkWait;
    writeThoseReady();
    while (fileWork_->endNext(deadline))
        writeThoseReady();
    // What is still under way, an earlier save or these last words, waits on a volume that does not
    // answer: kept elsewhere, with as long again.
    for (const auto& open : windows_)
        if (open->document->hasFileWork() || unwritten->contains(open->document.get()))
            keepAwayFromHeldVolume(*open->document);
    if (!fileWork_->finish(std::chrono::steady_clock::now() + terminationFileWorkWait))
        logTopic(LogLevel::warning, Topic::documentIO,
                 "File work still under way at the end is left unfinished: its volume does not answer.");
}

void DocumentController::keepWithoutAsking(OpenWindow& open, std::function<void()> kept) {
    SceneDocument& document = *open.document;
    if (!document.isDocumentEdited()) {
        document.writePlace();
        return kept();
    }
    // Unanswered, the edits go to a recovery copy: the show stays as last saved.
    if (open.closeQuestionOpen || !document.fileURL())
        return keepRecoveryCopy(document, std::move(kept));
    document.startSave(*document.fileURL(), DocumentType::scenePackage, SceneDocument::SaveOperation::save,
                       [this, document = open.document, kept = std::move(kept)](std::exception_ptr failure) {
                           if (!failure)
                               return kept();
                           try {
                               std::rethrow_exception(failure);
                           } catch (const std::exception& error) {
                               logTopic(Topic::documentIO,
                                        std::string("Saving in place on termination failed: ") +
                                            error.what());
                           }
                           keepRecoveryCopy(*document, kept);
                       });
}

void DocumentController::keepAwayFromHeldVolume(SceneDocument& document) {
    // Its write may still land after the end: the place kept now is newer all the same.
    const auto kept = document.keepPlaceOutside();
    logTopic(LogLevel::warning, Topic::documentIO,
             "“" + document.displayName() + "” is still being written after " +
                 std::to_string(terminationFileWorkWait.count()) +
                 " s: its volume does not answer, and nothing more is written there." +
                 (kept ? " Where its screens are is kept in “" + kept->string() + "”." : ""));
    if (!document.isDocumentEdited())
        return;
    // On a worker too: the recovery folder may lie on the same volume, and the end waits for it no
    // longer than for the rest.
    writeRecoveryCopy(
        document.shared_from_this(), recoveryFolder_,
        [this, name = document.displayName()](const std::filesystem::path& copy, std::exception_ptr failure) {
            noteRecoveryCopy(name, copy, failure);
        });
}

void DocumentController::writeRecoveryCopy(
    const std::shared_ptr<SceneDocument>& document, const std::filesystem::path& folder,
    std::function<void(const std::filesystem::path& copy, std::exception_ptr failure)> written) {
    auto data = std::make_shared<const SceneDocumentData>(document->makeDocumentData());
    auto copy = std::make_shared<std::filesystem::path>();
    fileWork_->run(
        [data, copy, folder, name = document->displayName(), names = recoveryCopyNames_] {
            {
                std::lock_guard lock(names->mutex);
                *copy = recoveryCopyPath(folder, name, names->taken);
                names->taken.insert(*copy);
            }
            SceneDocument::writeDocumentData(*data, *copy);
        },
        // The document lives until the copy is written: its snapshot reads its staging folders.
        [document, copy, written = std::move(written)](std::exception_ptr failure) {
            written(*copy, failure);
        });
}

// Beside the show, where the operator looks for it, else in the recovery folder (the show's own
// folder may be on a read-only volume). Written, its folder made, by the file work: the window's
// thread never waits on either volume, and the termination's bound covers both.
void DocumentController::keepRecoveryCopy(SceneDocument& document, std::function<void()> kept) {
    std::vector<std::filesystem::path> folders{recoveryFolder_};
    if (const auto& file = document.fileURL())
        folders.insert(folders.begin(), file->parent_path());
    keepRecoveryCopyIn(document.shared_from_this(), std::move(folders), {}, std::move(kept));
}

void DocumentController::keepRecoveryCopyIn(std::shared_ptr<SceneDocument> document,
                                            std::vector<std::filesystem::path> folders, std::string failures,
                                            std::function<void()> kept) {
    if (folders.empty()) {
        logTopic(Topic::documentIO,
                 "The edits of “" + document->displayName() + "” could not be kept: " + failures);
        return kept();
    }
    const std::filesystem::path folder = folders.front();
    folders.erase(folders.begin());
    writeRecoveryCopy(
        document, folder,
        [this, document, folders = std::move(folders), failures = std::move(failures),
         kept = std::move(kept)](const std::filesystem::path& copy, std::exception_ptr failure) mutable {
            try {
                if (failure)
                    std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                failures += std::string(failures.empty() ? "" : " ") + error.what();
                return keepRecoveryCopyIn(document, std::move(folders), std::move(failures), std::move(kept));
            }
            noteRecoveryCopy(document->displayName(), copy, nullptr);
            kept();
        });
}

void DocumentController::noteRecoveryCopy(const std::string& name, const std::filesystem::path& copy,
                                          std::exception_ptr failure) {
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        logTopic(Topic::documentIO, "The edits of “" + name + "” could not be kept: " + error.what());
        return;
    }
    // Kept after all: a warning, not a failure. First among the recent scenes, the copy is what the
    // welcome window offers at the next start.
    logTopic(LogLevel::warning, Topic::documentIO,
             "The edits of “" + name + "” were kept in " + copy.string() + ".");
    RecentDocuments(defaults_).note(std::filesystem::absolute(copy));
}

std::filesystem::path recoveryCopyPath(const std::filesystem::path& folder, const std::string& name,
                                       const std::set<std::filesystem::path>& taken) {
    const std::string extension = "." + std::string(scenePackageExtension);
    std::filesystem::path candidate = folder / (name + " (Recovered)" + extension);
    std::error_code error;
    for (int number = 2; taken.contains(candidate) || std::filesystem::exists(candidate, error); ++number)
        candidate = folder / (name + " (Recovered " + std::to_string(number) + ")" + extension);
    return candidate;
}

NetworkPlayerPicker* DocumentController::makeNetworkPlayerPicker(QWidget& window) {
    auto directory = std::dynamic_pointer_cast<PlayerServerManager>(currentScene_.directory().directory());
    if (!directory)
        return nullptr; // players are not found on the network (tests' directories)
    return new SheetNetworkPlayerPicker(std::move(directory), window);
}

void DocumentController::askToClose(OpenWindow& open) {
    if (!open.document->mediaContainer()->extension<MediaImports>().isImporting())
        return askToSave(open);
    open.importsQuestionOpen = true;
    // Return keeps the window, and the import goes on.
    alerts_.ask({Alert::Style::warning,
                 "“" + open.document->displayName() + "” is still copying the media it imports.",
                 "If you close it now, that media is not added to the show.",
                 {"Cancel", "Close"},
                 0},
                whileAlive<std::size_t>([this, document = open.document](std::size_t button) {
                    OpenWindow* asked = windowOf(document.get());
                    if (!asked)
                        return;
                    asked->importsQuestionOpen = false;
                    if (button != 1) {
                        closeTakenBack();
                        followKeyedSave(document);
                    } else if (document->isDocumentEdited()) {
                        askToSave(*asked);
                    } else {
                        asked->keyedSave = OpenWindow::KeyedSave::none;
                        closeAnswered(*asked);
                    }
                    answered();
                }));
}

void DocumentController::askToSave(OpenWindow& open) {
    open.closeQuestionOpen = true;
    alerts_.ask(
        {Alert::Style::warning,
         "Do you want to save the changes made to the document “" + open.document->displayName() + "”?",
         "Your changes will be lost if you don’t save them.",
         {"Save", "Don’t Save", "Cancel"}},
        whileAlive<std::size_t>([this, document = open.document](std::size_t button) {
            // Its window may have gone meanwhile (a quit took it), or its show been saved.
            OpenWindow* asked = windowOf(document.get());
            if (!asked)
                return;
            asked->closeQuestionOpen = false;
            if (button == 2) {
                closeTakenBack();
                followKeyedSave(document);
                answered();
                return;
            }
            asked->keyedSave = OpenWindow::KeyedSave::none;
            if (button == 1) {
                closeAnswered(*asked);
            } else {
                // The window closes once the show is written, and edits made meanwhile are asked
                // about then.
                asked->closeAfterSave = true;
                save(*asked);
                if (OpenWindow* saving = windowOf(document.get()); saving && document->isSaving())
                    saving->window->showNotice(QStringLiteral("“") + qt(document->displayName()) +
                                               QStringLiteral("” closes once it is saved."));
            }
            answered();
        }));
}

void DocumentController::followKeyedSave(const std::shared_ptr<SceneDocument>& document) {
    OpenWindow* open = windowOf(document.get());
    if (!open)
        return;
    switch (std::exchange(open->keyedSave, OpenWindow::KeyedSave::none)) {
    case OpenWindow::KeyedSave::none:
        return;
    case OpenWindow::KeyedSave::inPlace:
        save(*open);
        return;
    case OpenWindow::KeyedSave::elsewhere:
        if (!open->asking())
            chooseSaveTarget(*open, "Save As");
        return;
    }
}

void DocumentController::closeAnswered(OpenWindow& open) {
    // A save begun meanwhile still reads the staging folder the close takes: the close follows it.
    if (open.document->isSaving()) {
        open.closeAfterSave = true;
        return;
    }
    // The close that passes takes the window's entry, `open` with it: nothing of it is touched after.
    const std::shared_ptr<SceneDocument> document = open.document;
    open.closeAnswered = true;
    open.window->close();
    if (OpenWindow* kept = windowOf(document.get()))
        kept->closeAnswered = false;
}

std::vector<std::shared_ptr<SceneDocument>> DocumentController::documents() const {
    std::vector<std::shared_ptr<SceneDocument>> list;
    for (const auto& open : windows_)
        list.push_back(open->document);
    return list;
}

void DocumentController::show(std::shared_ptr<SceneDocument> document) {
    auto open = std::make_unique<OpenWindow>();
    open->document = std::move(document);
    open->window = std::make_unique<SceneDocumentWindowController>(defaults_, &currentScene_,
                                                                   PlaybackCompositor::factory());
    auto* window = open->window.get();
    auto* picker = makeNetworkPlayerPicker(*window);
    auto& inspector = window->inspector();
    installInspectorPanes(*inspector.container(InspectorPane::layer),
                          *inspector.container(InspectorPane::item));
    installPlayerInspectorPane(*inspector.container(InspectorPane::player), defaults_, picker);
    window->playerList().setNetworkPlayerPicker(picker);
    installTransportBar(window->preview());
    window->playerList().list().setShowFailure(
        [list = &window->playerList().list()](const std::shared_ptr<PlayerItem>& item, QPoint at) {
            showPlayerErrorPopover(item, at, list);
        });
    installCanvasEditing(*window);
    window->setCloseHandler([this, opened = open.get(), window] {
        if (opened->closeAnswered) {
            windowClosed(window);
            return true;
        }
        // Its staging folder goes with it, which the save under way still reads from.
        if (opened->document->isSaving()) {
            opened->closeAfterSave = true;
            window->showNotice(QStringLiteral("“") + qt(opened->document->displayName()) +
                               QStringLiteral("” closes once it is saved."));
            return false;
        }
        // The question up answers this close too.
        if (opened->asking())
            return false;
        if (opened->document->isDocumentEdited() ||
            opened->document->mediaContainer()->extension<MediaImports>().isImporting()) {
            askToClose(*opened);
            return false;
        }
        windowClosed(window);
        return true;
    });
    if (decorate_)
        decorate_(*window);
    window->addMenus(*window->menuBar());
    windows_.push_back(std::move(open));
    // Receiving its document makes the window's scene the current one.
    window->setDocument(windows_.back()->document);
    window->show();
    // The operator works in the window just opened: where no window manager gives a new window the
    // keys, the window that had them would take the next command.
    window->activateWindow();
}

void DocumentController::windowClosed(QWidget* window) {
    auto found = std::find_if(windows_.begin(), windows_.end(),
                              [window](const auto& open) { return open->window.get() == window; });
    if (found == windows_.end())
        return;
    const bool wasOnline = currentScene_.scene() && currentScene_.scene() == (*found)->document->scene();
    // The next start sends the screens back to where this one left them.
    (*found)->document->writePlace();
    (*found)->window->setDocument(nullptr);
    (*found)->document->close();
    closedWindows_.push_back(std::move((*found)->window));
    windows_.erase(found);
    // The window is in its own close handling, perhaps beneath a drag's loop: it goes once both are
    // done.
    dragLoop::afterDrag(*this, [this] {
        for (auto& closed : std::exchange(closedWindows_, {}))
            closed.release()->deleteLater();
    });
    if (windows_.empty()) {
        noDocumentLeft();
        return;
    }
    // The show stays online: in the window that is key now, or else (no window manager handed the
    // activation on) in the one last worked in.
    if (wasOnline)
        nextKeyWindow().takeOverCurrentScene();
}

void DocumentController::noDocumentLeft() {
    // Once, however many windows closed under one drag.
    if (std::exchange(noDocumentLeftPutOff_, true))
        return;
    dragLoop::afterDrag(*this, [this] {
        noDocumentLeftPutOff_ = false;
        if (windows_.empty())
            emit lastDocumentClosed();
    });
}

DocumentController::OpenWindow* DocumentController::windowOpenAt(const std::filesystem::path& file) const {
    auto found = std::find_if(windows_.begin(), windows_.end(), [&](const auto& open) {
        const auto& place = open->document->fileURL();
        return place && samePlace(*place, file);
    });
    return found == windows_.end() ? nullptr : found->get();
}

std::vector<std::filesystem::path>
DocumentController::packagesOpenBesides(const SceneDocument* document) const {
    std::vector<std::filesystem::path> packages;
    for (const auto& open : windows_)
        if (open->document.get() != document && open->document->fileURL())
            packages.push_back(*open->document->fileURL());
    return packages;
}

SceneDocumentWindowController& DocumentController::nextKeyWindow() const {
    auto key = std::find_if(windows_.begin(), windows_.end(),
                            [](const auto& open) { return open->window->isActiveWindow(); });
    if (key != windows_.end())
        return *(*key)->window;
    auto latest = std::max_element(windows_.begin(), windows_.end(), [](const auto& a, const auto& b) {
        return a->window->keyTurn() < b->window->keyTurn();
    });
    return *(*latest)->window;
}

} // namespace tandrel
