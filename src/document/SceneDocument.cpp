#include "document/SceneDocument.h"

#include "document/DocumentFiles.h"
#include "document/HeldMedia.h"
#include "document/KeptPlaces.h"
#include "document/SceneCoding.h"
#include "document/SceneMediaStore.h"
#include "document/SceneUndoManager.h"
#include "media/MediaImports.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/ScreenPlaces.h"
#include "model/foundation/MainQueue.h"
#include "model/foundation/NotificationCenter.h"
#include "model/foundation/Topic.h"
#include "model/foundation/coding/Coding.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <utility>

namespace fs = std::filesystem;

namespace tandrel {

namespace {

// The tool's files hold a few curves; anything this large is not one.
constexpr std::uintmax_t maximumGammaToolFileBytes = std::uintmax_t(64) << 20;

// Loading marks nothing edited and registers nothing for undo; the undo stack is empty after it,
// so undo right after opening cannot take the show apart.
class LoadingScope {
public:
    LoadingScope(bool& isLoading, UndoManager& undoManager)
        : isLoading_(isLoading), undoManager_(undoManager) {
        isLoading_ = true;
        undoManager_.disableUndoRegistration();
    }
    ~LoadingScope() {
        undoManager_.enableUndoRegistration();
        undoManager_.removeAllActions();
        isLoading_ = false;
    }
    LoadingScope(const LoadingScope&) = delete;
    LoadingScope& operator=(const LoadingScope&) = delete;

private:
    bool& isLoading_;
    UndoManager& undoManager_;
};

class ScreenPlacesSnapshot : public UndoManager::Snapshot {
public:
    ScreenPlacesSnapshot(std::weak_ptr<Scene> scene, ScreenPlaces places)
        : scene_(std::move(scene)), places_(std::move(places)) {}

    void restore(const UndoManager::Snapshot& otherEnd) const override {
        const auto& other = static_cast<const ScreenPlacesSnapshot&>(otherEnd);
        if (auto scene = scene_.lock())
            places_.restore(*scene, other.places_);
    }

private:
    std::weak_ptr<Scene> scene_;
    ScreenPlaces places_;
};

} // namespace

std::shared_ptr<SceneDocument> SceneDocument::make() {
    auto document = std::make_shared<SceneDocument>(Private{});
    document->setUp();
    return document;
}

SceneDocument::SceneDocument(Private)
    : mediaStore_(
          std::make_shared<SceneMediaStore>(MediaContainer::make(MediaContainer::CachePolicy::temporary))),
      scene_(Scene::make(mediaStore_)), undoManager_(std::make_shared<SceneUndoManager>()) {}

SceneDocument::~SceneDocument() = default;

void SceneDocument::setUp() {
    scene_->setDocument(weak_from_this());
    // An undo puts the screens back where they were before the step, a redo where they were after
    // it: a slide added and shown, or the shown slide removed, takes the audience along both ways.
    // A screen the step did not move is not put back.
    std::weak_ptr<Scene> weakScene = scene_;
    undoManager_->setStepSnapshot([weakScene]() -> std::shared_ptr<const UndoManager::Snapshot> {
        auto scene = weakScene.lock();
        if (!scene)
            return nullptr;
        return std::make_shared<ScreenPlacesSnapshot>(weakScene, ScreenPlaces::of(*scene));
    });
    std::weak_ptr<SceneDocument> weak = weak_from_this();
    sceneDataObserver_ = ScopedObserver(
        std::string(Scene::dataDidChangeNotification), scene_.get(), [weak](const Notification&) {
            auto document = weak.lock();
            if (!document)
                return;
            switch (document->scene_->postedDataChange()) {
            case Scene::DataChange::edit:
                document->updateChangeCount(ChangeKind::done);
                break;
            case Scene::DataChange::performance:
                document->placeDidChange();
                break;
            case Scene::DataChange::countedEdit:
                break;
            }
            NotificationCenter::defaultCenter().post(selectedTrackDidChangeNotification, document.get());
        });
    playerListObserver_ = ScopedObserver(std::string(Scene::playerListDidChangeNotification), scene_.get(),
                                         [weak](const Notification&) {
                                             if (auto document = weak.lock())
                                                 document->playerListDidChange();
                                         });
}

std::shared_ptr<MediaContainer> SceneDocument::mediaContainer() const {
    return mediaStore_->container();
}

std::string SceneDocument::displayName() const {
    if (displayName_)
        return *displayName_;
    if (fileURL_)
        return fileURL_->stem().string();
    return "Untitled";
}

void SceneDocument::announceDisplayNameChange(const std::string& before) {
    if (displayName() != before)
        NotificationCenter::defaultCenter().post(displayNameDidChangeNotification, scene_.get());
}

void SceneDocument::setFileURL(std::optional<fs::path> url) {
    if (url)
        url = linkedItem(*url);
    takeFilePlace(std::move(url));
}

void SceneDocument::takeFilePlace(std::optional<fs::path> url) {
    if (url == fileURL_)
        return;
    fileURL_ = std::move(url);
    // Lookups find the saved copies in the new package; an unset place keeps the folders. What the
    // new package lacks moves to the new staging directory: an undo may name it again.
    if (!fileURL_)
        return;
    auto before = MediaContainer::makeCopy(*mediaContainer());
    mediaContainer()->setMediaDirectoryURL(MediaContainer::packageMediaFolder(*fileURL_));
    // Copied by the file work, behind what was asked before and ahead of the next save, which then
    // finds them; the former folders go only once the copy ended and no snapshot reads them.
    auto stage = [before = std::move(before), after = MediaContainer::makeCopy(*mediaContainer())] {
        stageFilesLeftBehind(*after, heldFiles(*before));
    };
    runFileWork(std::move(stage), [weak = weak_from_this()](std::exception_ptr failure) {
        try {
            if (failure)
                std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            logTopic(LogLevel::warning, Topic::documentIO,
                     "Media that undo may bring back could not follow the document: " +
                         std::string(error.what()));
            return;
        }
        if (auto document = weak.lock())
            document->runFileWork(
                [folders = document->mediaContainer()->formerStagingDirectoriesNoneReads()] {
                    MediaContainer::removeFolders(folders);
                },
                [](std::exception_ptr) {});
    });
}

// --- Reading ---

namespace {

// Calls the `run` that reports its end to its argument and throws what it reported.
void waitFor(const std::function<void(SceneDocument::Ended)>& run) {
    std::exception_ptr failure;
    run([&failure](std::exception_ptr ended) { failure = std::move(ended); });
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

void SceneDocument::open(const fs::path& url, const std::shared_ptr<DocumentInteraction>& interaction) {
    waitFor([&](Ended ended) { read(linkedItem(url), true, interaction, false, std::move(ended)); });
}

void SceneDocument::open(const fs::path& url, const std::shared_ptr<DocumentInteraction>& interaction,
                         Ended opened) {
    read(linkedItem(url), true, interaction, true, std::move(opened));
}

void SceneDocument::restore(const fs::path& contents,
                            const std::shared_ptr<DocumentInteraction>& interaction) {
    waitFor([&](Ended ended) { read(linkedItem(contents), false, interaction, false, std::move(ended)); });
}

void SceneDocument::read(const fs::path& url, bool takesFile,
                         const std::shared_ptr<DocumentInteraction>& interaction, bool onWorker,
                         Ended ended) {
    auto logged = [ended = std::move(ended)](std::exception_ptr failure) {
        try {
            if (failure)
                std::rethrow_exception(failure);
        } catch (const DocumentError& error) {
            logTopic(Topic::documentIO, error.what());
        } catch (...) {
        }
        ended(failure);
    };
    try {
        if (url.extension() == "." + std::string(gammaToolExtension)) {
            importGammaToolFile(url);
            logged(nullptr);
        } else
            readPackage(url, takesFile, interaction, onWorker, logged);
    } catch (const DocumentError&) {
        logged(std::current_exception());
    }
}

void SceneDocument::importGammaToolFile(const fs::path& url) {
    Json dictionary;
    try {
        DecodingBudget budget(largestShowDecodedBytes);
        dictionary = parsePlist(readWholeFile(url, maximumGammaToolFileBytes));
    } catch (const CodingError& error) {
        throw DocumentError(DocumentError::Code::damaged, "The file “" + url.filename().string() +
                                                              "” is not a property list: " + error.what());
    }
    // Any other top level leaves the new document's empty scene.
    if (dictionary.is_object()) {
        LoadingScope loading(isLoading_, *undoManager_);
        importGammaToolPropertyList(scene_, dictionary);
    }
    // Untitled under the file's name: the next save asks where the package goes.
    fileURL_.reset();
    displayName_ = url.stem().string();
}

void SceneDocument::readPackage(const fs::path& url, bool takesFile,
                                const std::shared_ptr<DocumentInteraction>& interaction, bool onWorker,
                                Ended ended) {
    auto container =
        MediaContainer::make(MediaContainer::packageMediaFolder(url), MediaContainer::CachePolicy::temporary);
    SceneCodingData record = readScenePackage(url);
    if (takesFile)
        takeKeptPlace(url, record);

    const std::string name = takesFile ? url.stem().string() : displayName();
    const FormatReadContext context{record.formatVersion, url, DocumentType::scenePackage, name, takesFile};
    // The operator may answer the format question later: the document stays until then.
    auto decided = [document = shared_from_this(), url, takesFile, interaction, onWorker, name, container,
                    record = std::make_shared<SceneCodingData>(std::move(record)),
                    ended = std::move(ended)](FormatDecision decision) {
        if (std::holds_alternative<format::Cancel>(decision))
            return ended(std::make_exception_ptr(DocumentError(
                DocumentError::Code::userCancelled, "The user cancelled opening “" + name + "”.")));
        if (std::holds_alternative<format::Quit>(decision))
            return ended(std::make_exception_ptr(
                DocumentError(DocumentError::Code::quitRequested,
                              "The user chose to quit instead of opening “" + name + "”.")));
        auto loaded = [self = document.get(), url, takesFile, interaction, decision = std::move(decision),
                       ended](std::exception_ptr failure) {
            if (failure)
                return ended(failure);
            // The container already works on the package's "Media": the place is taken as it is.
            if (takesFile)
                self->fileURL_ = url;
            self->followRead(decision, interaction);
            ended(nullptr);
        };
        document->load({std::move(*record), container, std::nullopt}, onWorker, std::move(loaded));
    };
    confirmFormatChange(context, *interaction, std::move(decided));
}

void SceneDocument::followRead(const FormatDecision& decision,
                               const std::shared_ptr<DocumentInteraction>& interaction) {
    std::weak_ptr<SceneDocument> weak = weak_from_this();
    if (const auto* untitled = std::get_if<format::OpenUntitled>(&decision)) {
        fileURL_.reset();
        displayName_ = untitled->displayName;
        mainQueue().post([weak] {
            if (auto document = weak.lock())
                document->updateChangeCount(ChangeKind::readOtherContents);
        });
    } else if (const auto* copy = std::get_if<format::OpenAndSaveCopy>(&decision)) {
        mainQueue().post([weak, location = copy->location, interaction] {
            if (auto document = weak.lock())
                document->saveConvertedCopy(location, interaction);
        });
    }
}

void SceneDocument::load(SceneDocumentData data, bool onWorker, Ended loaded) {
    auto container = MediaContainer::makeCopy(*data.mediaContainer);
    // Staged first, so that a failure leaves the scene and its container as they were.
    auto stage = [container] {
        try {
            container->stageMediaDirectory();
        } catch (const fs::filesystem_error& error) {
            // What was staged before the failure would fill the cache until the program ends.
            container->removeStagingDirectory();
            throw DocumentError(DocumentError::Code::unreadable,
                                "The media of the document could not be read: " + std::string(error.what()));
        }
    };
    auto apply = [this, container, record = std::move(data.codingData),
                  loaded = std::move(loaded)](std::exception_ptr failure) {
        if (!failure) {
            LoadingScope loading(isLoading_, *undoManager_);
            mediaStore_->setContainer(container);
            scene_->attachMediaServer();
            loadSceneCodingData(scene_, record);
        }
        loaded(failure);
    };
    runFileWork(std::move(stage), std::move(apply), onWorker);
}

// The copy is written, media and all, from the package just read before the document moves to
// it: moving first would bind the container to the copy's still empty "Media" folder.
void SceneDocument::saveConvertedCopy(const fs::path& url,
                                      const std::shared_ptr<DocumentInteraction>& interaction) {
    startSave(url, DocumentType::scenePackage, SaveOperation::saveAs,
              [this, interaction](std::exception_ptr failure) {
                  try {
                      if (failure)
                          std::rethrow_exception(failure);
                  } catch (const DocumentError& error) {
                      interaction->presentError(error);
                      close();
                  }
              });
}

// --- Writing ---

SceneDocumentData SceneDocument::makeDocumentData() {
    return {sceneCodingData(*scene_), MediaContainer::makeCopy(*mediaContainer()), mediaNamesInUse(*scene_),
            std::filesystem::file_time_type::clock::now()};
}

void SceneDocument::writeDocumentData(const SceneDocumentData& data, const fs::path& url) {
    const fs::path package = linkedItem(url);
    // The package about to be replaced may hold the only copy of media an undo brings back. The
    // snapshot's container has the live one's folders, so they are staged where the document looks.
    if (data.mediaContainer && data.mediaNamesInUse) {
        try {
            stageMediaLeavingPackage(*data.mediaContainer, *data.mediaNamesInUse);
        } catch (const fs::filesystem_error& error) {
            throw DocumentError(DocumentError::Code::writeFailed,
                                "The document “" + package.stem().string() +
                                    "” could not be saved: the media it no longer uses could not be kept "
                                    "for undo (" +
                                    std::string(error.what()) + ").");
        }
    }
    writeScenePackage(data, package);
}

namespace {

// Runs `job` on this thread, lets go of it and answers what it threw. What a job holds (a save's
// snapshot reads the staging folders) goes before its end is told, as a worker's does, so that the
// end may remove the folders nothing reads any more.
std::exception_ptr runHere(std::function<void()>& job) {
    std::exception_ptr failure;
    try {
        job();
    } catch (...) {
        failure = std::current_exception();
    }
    job = nullptr;
    return failure;
}

} // namespace

void SceneDocument::runFileWork(std::function<void()> job, Ended ended, bool onWorker) {
    if (!onWorker)
        return ended(runHere(job));
    fileJobs_.emplace_back(std::move(job), std::move(ended));
    if (!fileJobRunning_ && !endingFileJob_)
        runNextFileJob();
}

void SceneDocument::runNextFileJob() {
    if (fileJobs_.empty())
        return;
    auto [job, ended] = std::move(fileJobs_.front());
    fileJobs_.pop_front();
    fileJobRunning_ = true;
    // The document lives until its jobs ended: the window may close meanwhile.
    // A job asked for by what follows a job waits its turn: started there, it would run beside the
    // one started next.
    auto next = [self = shared_from_this(), ended = std::move(ended)](std::exception_ptr failure) {
        self->fileJobRunning_ = false;
        self->endingFileJob_ = true;
        ended(failure);
        self->endingFileJob_ = false;
        self->runNextFileJob();
    };
    if (!fileWork_)
        return next(runHere(job));
    fileWork_(std::move(job), std::move(next));
}

void SceneDocument::save(const fs::path& url, DocumentType type, SaveOperation operation) {
    waitFor([&](Ended ended) { save(url, type, operation, false, std::move(ended), {}); });
}

void SceneDocument::startSave(const fs::path& url, DocumentType type, SaveOperation operation, Ended ended,
                              Vet vet) {
    save(url, type, operation, true, std::move(ended), std::move(vet));
}

void SceneDocument::save(const fs::path& url, DocumentType type, SaveOperation operation, bool onWorker,
                         Ended ended, Vet vet) {
    if (type == DocumentType::gammaTool) {
        // An export: the document stays a package, so no later save writes the show's gamma side
        // alone over what it came from.
        try {
            auto bytes = plistBytes(sceneGammaToolPropertyList(*scene_), PlistFormat::xml);
            replaceAtomically(linkedItem(url),
                              [&](const fs::path& staging) { writeNewFile(staging, bytes); });
        } catch (const std::exception& error) {
            return ended(std::make_exception_ptr(DocumentError(DocumentError::Code::writeFailed,
                                                               "The file “" + url.filename().string() +
                                                                   "” could not be saved: " + error.what())));
        }
        return ended(nullptr);
    }
    const bool inPlace = operation != SaveOperation::saveTo;
    // A copy elsewhere changes nothing of the document: it may be written meanwhile (on termination).
    if (isSaving_ && inPlace) {
        DocumentError error(DocumentError::Code::writeFailed,
                            "The document “" + displayName() +
                                "” is being saved already: save it again once that is done.");
        logTopic(Topic::documentIO, error.what());
        return ended(std::make_exception_ptr(error));
    }
    auto data = std::make_shared<const SceneDocumentData>(makeDocumentData());
    isSaving_ = isSaving_ || inPlace;
    if (inPlace)
        savingTo_ = url;
    // Where `url` leads, as the job found it.
    auto place = std::make_shared<fs::path>(url);
    auto written = [this, place, operation, inPlace, changeCountAtSnapshot = changeCount_,
                    placeCountAtSnapshot = placeChangeCount_,
                    ended = std::move(ended)](std::exception_ptr failure) {
        if (inPlace) {
            isSaving_ = false;
            savingTo_.reset();
        }
        try {
            if (failure)
                std::rethrow_exception(failure);
        } catch (const DocumentError& error) {
            logTopic(Topic::documentIO, error.what());
            return ended(failure);
        } catch (...) {
            return ended(failure);
        }
        didSaveAt(*place, operation, changeCountAtSnapshot);
        if (inPlace) {
            placeWrittenCount_ = std::max(placeWrittenCount_, placeCountAtSnapshot);
            // The package holds the last place: none kept outside stands for it any more.
            if (const auto folder = keptPlacesFolder(); folder && !hasUnwrittenPlace() && !keptWriting_)
                runFileWork(
                    [folder = *folder, package = *place] { forgetKeptPlace(keptPlaceFile(folder, package)); },
                    [](std::exception_ptr) {});
            // The screens that moved while it was written are written at once: a kill after the
            // save must not send them back to where it began.
            writePlace();
        }
        ended(nullptr);
    };
    std::function<void()> job = [data = std::move(data), url, place, vet = std::move(vet)] {
        if (vet)
            vet(url);
        *place = linkedItem(url);
        writeDocumentData(*data, *place);
    };
    // A copy elsewhere does not wait for the document's own file work, which a volume that does not
    // answer may hold up for good.
    if (!inPlace && onWorker && fileWork_)
        return fileWork_(std::move(job), [self = shared_from_this(), written = std::move(written)](
                                             std::exception_ptr failure) { written(failure); });
    runFileWork(std::move(job), std::move(written), onWorker);
}

bool SceneDocument::autosave() {
    if (!fileURL_)
        return false;
    save(*fileURL_, DocumentType::scenePackage, SaveOperation::save);
    return true;
}

void SceneDocument::move(const fs::path& destination) {
    if (!fileURL_) {
        save(destination, DocumentType::scenePackage, SaveOperation::saveAs);
        return;
    }
    autosave();
    const fs::path target = linkedItem(destination);
    auto refuse = [&](int code) {
        DocumentError error(DocumentError::Code::writeFailed,
                            "The document “" + displayName() +
                                "” could not be moved: " + std::generic_category().message(code) + ".");
        logTopic(Topic::documentIO, error.what());
        throw error;
    };
    if (::renameat2(AT_FDCWD, fileURL_->c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EXDEV)
            refuse(errno);
        try {
            moveAcrossFileSystems(*fileURL_, target);
        } catch (const fs::filesystem_error& error) {
            refuse(error.code().value());
        }
    }
    const std::string nameBefore = displayName();
    setFileURL(target);
    announceDisplayNameChange(nameBefore);
}

void SceneDocument::didSave(const fs::path& url, SaveOperation operation,
                            std::uint64_t changeCountAtSnapshot) {
    didSaveAt(linkedItem(url), operation, changeCountAtSnapshot);
}

void SceneDocument::didSaveAt(const fs::path& place, SaveOperation operation,
                              std::uint64_t changeCountAtSnapshot) {
    if (operation == SaveOperation::saveTo)
        return;
    const std::string nameBefore = displayName();
    takeFilePlace(place);
    displayName_.reset();
    announceDisplayNameChange(nameBefore);
    holdsOtherContents_ = false;
    // Edits made while the snapshot was written keep the document edited.
    savedChangeCount_ = changeCountAtSnapshot;
}

// --- Changes ---

void SceneDocument::updateChangeCount(ChangeKind kind) {
    if (isLoading_)
        return;
    switch (kind) {
    case ChangeKind::done:
        ++changeCount_;
        break;
    case ChangeKind::undone:
        --changeCount_;
        break;
    case ChangeKind::cleared:
        savedChangeCount_ = changeCount_;
        break;
    case ChangeKind::readOtherContents:
        holdsOtherContents_ = true;
        ++changeCount_;
        break;
    }
}

// --- Place ---

void SceneDocument::placeDidChange() {
    if (isLoading_)
        return;
    ++placeChangeCount_;
    schedulePlaceWrite();
}

void SceneDocument::schedulePlaceWrite() {
    if (placeWriteTimer_.isPending())
        return;
    std::weak_ptr<SceneDocument> weak = weak_from_this();
    placeWriteTimer_ = mainQueue().scheduleTimer(placeWriteDelay, [weak] {
        if (auto document = weak.lock())
            document->writePlace();
    });
}

void SceneDocument::writePlace() {
    placeWriteTimer_.cancel();
    // One under way is followed by the next; a kept copy being written goes first, so that the
    // package's write, which removes it, lands after it.
    if (!fileURL_ || placeWriting_ || keptWriting_ || !hasUnwrittenPlace())
        return;
    // The save under way takes the place it began with, and may never end (a kill): what moved
    // meanwhile is kept outside until it is written when the save ends.
    if (isSaving_) {
        if (savingTo_)
            keepPlaceOutside(*savingTo_, {});
        return;
    }
    // One of an edited show goes into the package with its edits, and is kept outside until then.
    if (isDocumentEdited())
        return keepPlaceOutside(*fileURL_, {});
    std::vector<std::uint8_t> record;
    try {
        record = scenePropertyList(sceneCodingData(*scene_));
    } catch (const CodingError& error) {
        logPlaceNotKept(error.what());
        return;
    }
    placeWriting_ = true;
    // The package holds this very show but for the place: its record alone is replaced, as one file.
    auto write = [package = *fileURL_, folder = keptPlacesFolder(), record = std::move(record),
                  taken = fs::file_time_type::clock::now()] {
        replaceAtomically(package / sceneFileName, [&](const fs::path& staging) {
            writeNewFile(staging, record);
            fs::last_write_time(staging, taken);
        });
        if (folder)
            forgetKeptPlace(keptPlaceFile(*folder, package));
    };
    auto written = [this, package = *fileURL_, writing = placeChangeCount_](std::exception_ptr failure) {
        placeWriting_ = false;
        try {
            if (failure)
                std::rethrow_exception(failure);
        } catch (const fs::filesystem_error& error) {
            keepPlaceOutside(package, error.code().message());
            return;
        } catch (const std::exception& error) {
            keepPlaceOutside(package, error.what());
            return;
        }
        placeWrittenCount_ = std::max(placeWrittenCount_, writing);
        writePlace();
    };
    runFileWork(std::move(write), std::move(written));
}

void SceneDocument::logPlaceNotKept(const std::string& why) const {
    logTopic(Topic::documentIO, "Where the screens are in “" + displayName() + "” could not be kept: " + why);
}

std::optional<fs::path> SceneDocument::keepPlaceOutside() {
    if (!fileURL_ || !hasUnwrittenPlace())
        return std::nullopt;
    keepPlaceOutside(*fileURL_, {});
    return keptPlaceFile(*fileURL_);
}

void SceneDocument::keepPlaceOutside(const fs::path& package, const std::string& refusal) {
    const auto folder = keptPlacesFolder();
    if (!folder || keptWriting_ || placeKeptCount_ == placeChangeCount_) {
        if (!refusal.empty() && !folder)
            logPlaceNotKept(refusal);
        return;
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes = keptPlaceBytes(sceneCodingData(*scene_));
    } catch (const CodingError& error) {
        logPlaceNotKept(error.what());
        return;
    }
    keptWriting_ = true;
    // Not behind the document's file work: the save it may wait for is what it stands in for. The
    // file is named after where the package leads, which only the file work looks up: a save to a
    // new place may lead onto a volume that does not answer.
    auto file = std::make_shared<fs::path>();
    std::function<void()> keep = [folder = *folder, package, file, bytes = std::move(bytes),
                                  taken = fs::file_time_type::clock::now()] {
        *file = keptPlaceFile(folder, package);
        keepPlace(*file, bytes, taken);
    };
    auto kept = [self = shared_from_this(), file, refusal,
                 keeping = placeChangeCount_](std::exception_ptr failure) {
        self->keptWriting_ = false;
        try {
            if (failure)
                std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            self->logPlaceNotKept((refusal.empty() ? "" : refusal + "; ") + error.what());
            return;
        }
        self->placeKeptCount_ = std::max(self->placeKeptCount_, keeping);
        if (!refusal.empty()) {
            logTopic(LogLevel::warning, Topic::documentIO,
                     "Where the screens are in “" + self->displayName() + "” is kept in “" + file->string() +
                         "” until its package can take it: " + refusal);
            if (!std::exchange(self->toldPlaceKeptOutside_, true) && self->placeKeptOutside_)
                self->placeKeptOutside_(refusal);
        }
        self->writePlace();
    };
    if (!fileWork_)
        return kept(runHere(keep));
    fileWork_(std::move(keep), std::move(kept));
}

// --- Selection ---

void SceneDocument::setSelectedPlayer(std::shared_ptr<PlayerItem> player) {
    if (player == selectedPlayer_)
        return;
    if (selectedPlayer_)
        lastSelectedPlayer_ = selectedPlayer_;
    selectedPlayer_ = std::move(player);
    NotificationCenter::defaultCenter().post(selectedPlayerDidChangeNotification, this);
}

bool SceneDocument::isInScene(const std::shared_ptr<PlayerItem>& item) const {
    for (const auto& group : scene_->groups()) {
        if (group == item)
            return true;
        for (const auto& player : group->players())
            if (player == item)
                return true;
    }
    return false;
}

void SceneDocument::playerListDidChange() {
    if (selectedPlayer_ && !isInScene(selectedPlayer_))
        setSelectedPlayer(nullptr);
    if (lastSelectedPlayer_ && !isInScene(lastSelectedPlayer_))
        lastSelectedPlayer_.reset();
    updateChangeCount(ChangeKind::done);
}

std::set<SpecialTrack> SceneDocument::activeSpecialTracks() const {
    std::set<SpecialTrack> tracks;
    for (const auto& group : scene_->groups())
        for (const auto& player : group->players())
            tracks.insert(specialTrack(player->trackID()));
    return tracks;
}

void SceneDocument::close() {
    placeWriteTimer_.cancel();
    // An import still copying would store its file in a staging folder that is gone: it ends here
    // (the window asked the operator first).
    mediaContainer()->extension<MediaImports>().endWork();
    // Deleted by the file work, after what the document still writes: the window never waits on the
    // cache's volume.
    runFileWork(
        [folders = mediaContainer()->takeStagingDirectories()] { MediaContainer::removeFolders(folders); },
        [](std::exception_ptr) {});
}

} // namespace tandrel
