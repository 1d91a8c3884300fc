// Random operator actions on two saved shows while their file work and their imports' copies are
// held by the test and let go at random moments: edits, cues, imports, saves, closes answered Save,
// Don't Save or Cancel (and, while an import copies, Close or Cancel), New Scene, quits, autosaves
// and a termination, each possibly while a show is being written, and each possibly while a question
// to save is up, answered steps later; the termination now and then while the shows' volume holds
// their writes up for good. After every step nothing crashed; a closed show's package holds its
// edits, the media they name and the place last performed, or, where the operator declined them,
// not the edits; once the work ended, an open unedited show's package holds the place last
// performed; the program ends only by a quit still meant; the welcome window is up whenever no show
// is open.
#include "HeldFileWork.h"
#include "ShellFixture.h"
#include "WrittenPackage.h"
#include "document/DocumentFiles.h"
#include "document/ScriptedFormatInteraction.h"
#include "media/MediaImports.h"
#include "model/Composition.h"
#include "model/PlayerGroup.h"
#include "model/Slide.h"
#include "model/foundation/QuitBegun.h"
#include "model/foundation/RetiredWorkers.h"
#include "model/records/LayerState.h"
#include "model/records/SlideState.h"
#include "support/Seeds.h"
#include "ui/shell/ApplicationShell.h"
#include "ui/shell/WelcomeWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <set>

namespace tandrel {
namespace {

namespace fs = std::filesystem;

// What the tests compare of a show: its slides by identifier (the edits) and the slide shown (the
// place).
struct ShowContents {
    std::vector<std::string> slides;
    std::optional<std::int64_t> shown;
    bool operator==(const ShowContents&) const = default;
};

ShowContents contentsOf(const SceneDocument& document) {
    ShowContents contents;
    if (document.scene()->groups().empty())
        return contents;
    const auto& group = document.scene()->groups().front();
    for (const auto& slide : group->composition()->slides())
        contents.slides.push_back(slide->identifier());
    contents.shown = group->slideNumber();
    return contents;
}

ShowContents contentsOf(const fs::path& package) {
    auto read = SceneDocument::make();
    read->open(package, std::make_shared<ScriptedFormatInteraction>());
    auto contents = contentsOf(*read);
    read->close();
    return contents;
}

std::ostream& operator<<(std::ostream& out, const ShowContents& contents) {
    out << "slides";
    for (const auto& slide : contents.slides)
        out << " " << slide;
    return out << ", shown " << (contents.shown ? std::to_string(*contents.shown) : "none");
}

// Keeps each question to save up, noting what the show's package held when asked, until the test has
// it answered at random; whether to close while an import copies is answered at random, and other
// alerts with their first button, from the event loop.
struct SeededOperator final : AlertPresenter {
    struct Question {
        std::string name;
        ShowContents whenAsked;
        Answered answered;
    };
    std::mt19937* random = nullptr;
    std::map<std::string, fs::path> packages;
    std::vector<Question> questions;
    std::map<std::string, std::pair<std::size_t, ShowContents>> lastAnswer;
    std::size_t cancels = 0;
    QObject answering;

    void ask(const Alert& alert, Answered answered) override {
        // Cancel keeps the window.
        if (alert.buttons == std::vector<std::string>{"Cancel", "Close"}) {
            const std::size_t answer = std::uniform_int_distribution<std::size_t>(0, 1)(*random);
            QTimer::singleShot(0, &answering, [this, answered, answer] {
                cancels += answer == 0 ? 1 : 0;
                answered(answer);
            });
            return;
        }
        if (alert.buttons.size() != 3) {
            if (answered)
                QTimer::singleShot(0, &answering, [answered] { answered(0); });
            return;
        }
        for (const auto& [name, package] : packages)
            if (alert.message.find("“" + name + "”") != std::string::npos)
                questions.push_back({name, contentsOf(package), std::move(answered)});
    }
    // Answers a question up at random with a random button; false when none is up.
    bool answerOne() {
        if (questions.empty())
            return false;
        const auto at = std::uniform_int_distribution<std::size_t>(0, questions.size() - 1)(*random);
        Question question = std::move(questions[at]);
        questions.erase(questions.begin() + std::ptrdiff_t(at));
        const std::size_t answer = std::uniform_int_distribution<std::size_t>(0, 2)(*random);
        lastAnswer[question.name] = {answer, question.whenAsked};
        cancels += answer == 2 ? 1 : 0;
        question.answered(answer);
        return true;
    }
    const Question* questionAbout(const std::string& name) const {
        for (const auto& question : questions)
            if (question.name == name)
                return &question;
        return nullptr;
    }
};

// The copies of imports, each held until the test lets its file go or its show's close cuts it;
// a copy stuck in the kernel (a share that does not answer) sees no cut and waits to be let go, or
// gives up after the bound, which only a wait for it on the test's thread lets pass.
struct HeldImports {
    std::mutex mutex;
    std::condition_variable changed;
    std::set<fs::path> allowed;
    std::set<fs::path> stuck;
    bool allLetGo = false;
    // The copies waiting here.
    int waiting = 0;
    std::atomic<bool> outwaited = false;

    // Lets every copy go, and waits until they left: the copies stuck end with the test.
    ~HeldImports() {
        std::unique_lock lock(mutex);
        allLetGo = true;
        changed.notify_all();
        changed.wait(lock, [this] { return waiting == 0; });
    }
    MediaImports::Copier copier() {
        return [this](const fs::path& source, const fs::path& target, const std::atomic<bool>& cancelled) {
            {
                std::unique_lock lock(mutex);
                ++waiting;
                const bool stuckHere = stuck.contains(source);
                auto free = [&] { return allowed.contains(source) || allLetGo || (!stuckHere && cancelled); };
                const auto bound = std::chrono::steady_clock::now() + eventuallyBound();
                while (!free())
                    if (changed.wait_for(lock, std::chrono::milliseconds(10)) == std::cv_status::timeout &&
                        std::chrono::steady_clock::now() > bound) {
                        outwaited = true;
                        break;
                    }
                --waiting;
                changed.notify_all();
                if (!allowed.contains(source) || cancelled)
                    throw fs::filesystem_error("cannot copy media file", source, target,
                                               std::make_error_code(std::errc::operation_canceled));
            }
            fs::copy_file(source, target);
        };
    }
    void letGo(const fs::path& source) {
        {
            std::lock_guard lock(mutex);
            allowed.insert(source);
        }
        changed.notify_all();
    }
    void makeStuck(const fs::path& source) {
        std::lock_guard lock(mutex);
        stuck.insert(source);
    }
};

// An import not ended yet: its file, its show, and whether its end ran.
struct PendingImport {
    fs::path file;
    std::shared_ptr<SceneDocument> document;
    std::shared_ptr<bool> ended;
};

class SavingProperty : public ApplicationShellTest {
protected:
    // `imports` holds the copies of the imports the sequence starts.
    void runSequence(std::uint32_t seed, HeldImports& imports);
    fs::path shows = root.path() / "Shows";
};

void SavingProperty::runSequence(std::uint32_t seed, HeldImports& imports) {
    std::mt19937 random(seed);
    auto below = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
    quitBegun::clear();
    SeededOperator asked;
    asked.random = &random;
    ApplicationShell shell(defaults, current, &asked);
    DocumentController& documents = shell.documents();
    HeldFileWork& work = holdFileWork(documents);
    documents.setRecoveryFolder(root.path() / "Recovered");
    fs::create_directories(shows);
    QAction* quit = shellCommand(shell, "quitAction");
    QAction* newScene = shellCommand(shell, "newDocumentAction");
    ASSERT_TRUE(quit && newScene);

    // The two shows, each with a group on its first slide.
    std::map<std::string, std::shared_ptr<SceneDocument>> open;
    for (const std::string name : {"A", "B"}) {
        ASSERT_TRUE(documents.newDocument());
        auto document = documents.documents().back();
        document->scene()->addGroup("Stage", 0, true, nullptr);
        auto composition = document->scene()->groups().front()->composition();
        composition->insertSlide(name + "0", SlideState{}, 0, document->undoManager().get());
        asked.packages[name] = shows / (name + ".tandrelscene");
        ASSERT_TRUE(documents.saveDocument(document, asked.packages[name]));
        work.finish();
        open[name] = document;
    }
    work.watch({shows, root.path() / "Recovered"});
    bool quitMeant = false;
    // A Cancel on any question takes the quit back, also one asked as a save's end closes a window.
    std::size_t cancelsSeen = 0;
    auto noteCancels = [&] {
        if (std::exchange(cancelsSeen, asked.cancels) != asked.cancels)
            quitMeant = false;
    };
    int slides = 0;
    std::string trail;
    std::vector<PendingImport> pending;
    auto isOpen = [&](const std::shared_ptr<SceneDocument>& document) {
        const auto now = documents.documents();
        return std::find(now.begin(), now.end(), document) != now.end();
    };
    // The import of a still, whose end puts it on a new slide, as a drop on the slide list does.
    auto startImport = [&](const std::shared_ptr<SceneDocument>& document) {
        const std::string identifier = "I" + std::to_string(++slides);
        const fs::path file = makeFile(identifier + ".png", identifier);
        auto ended = std::make_shared<bool>(false);
        auto& importing = document->mediaContainer()->extension<MediaImports>();
        importing.setCopier(imports.copier());
        if (below(2) == 0)
            imports.makeStuck(file);
        std::weak_ptr<SceneDocument> weak = document;
        importing.importFiles({file}, [weak, ended, identifier](MediaImports::Outcome outcome) {
            *ended = true;
            auto shown = weak.lock();
            const auto* names = std::get_if<std::vector<MediaName>>(&outcome);
            if (!shown || !names)
                return;
            LayerState layer;
            layer.kind = LayerKind::imageFile;
            layer.media = names->front().rawValue;
            SlideState slide;
            slide.bases = OrderedSet<std::string>{identifier + "~L"};
            slide.base = IdentifierMap<LayerState>{{identifier + "~L", layer}};
            shown->scene()->groups().front()->composition()->insertSlide(identifier, slide, 0,
                                                                         shown->undoManager().get());
        });
        pending.push_back({file, document, ended});
    };
    // Lets the import asked for first of a show still open go, and waits for its end.
    auto letAnImportGo = [&] {
        // The copies cut short by their show's close end too, once their share answers again.
        std::erase_if(pending, [&](const PendingImport& import) {
            if (!*import.ended && !isOpen(import.document))
                imports.letGo(import.file);
            return *import.ended || !isOpen(import.document);
        });
        if (pending.empty())
            return true;
        const PendingImport import = pending.front();
        pending.erase(pending.begin());
        imports.letGo(import.file);
        return eventually([&] {
            main.queue.drain();
            return *import.ended;
        });
    };

    // The program is terminated (at a random step, else at the end), now and then while the shows'
    // volume holds the writes under way up for good: what was performed and edited is kept in place;
    // a show still asked about stays as it was when asked, its edits kept beside it; for a show held
    // up, nothing more is written to it, its place is kept outside it and its edits in the recovery
    // folder.
    auto terminate = [&](const std::string& when) {
        // The volume stops answering before the termination, as it begins, or not at all.
        const int freezes = below(4);
        const bool heldUp = freezes < 2;
        std::map<std::string, Written> heldUpPackages;
        if (heldUp) {
            // The operator's saves have begun when the volume stops answering,
            for (const auto& [name, shown] : open)
                if (below(2) == 0 && becomeKey(shown))
                    documents.saveActiveDocument();
            freezes == 0 ? work.holdUp() : work.holdUpUntilTheBound();
            for (const auto& [name, shown] : open) {
                if (shown->hasFileWork() || freezes == 1)
                    heldUpPackages[name] = writtenPackage(asked.packages[name]);
                // and edits go on meanwhile.
                if (below(2) == 0)
                    shown->scene()->groups().front()->composition()->insertSlide(
                        "S" + std::to_string(++slides), SlideState{}, 0, shown->undoManager().get());
            }
        }
        const std::string terminated =
            "seed " + std::to_string(seed) + ", termination " + when +
            (heldUp ? freezes == 0 ? " with the volume held up" : " with the volume held up as it began"
                    : "") +
            ", after" + trail;
        work.context = terminated;
        EXPECT_FALSE(imports.outwaited) << terminated << ": the window waited for a copy stuck in the kernel";
        documents.saveEditsWithoutAsking();
        work.expectNothingChangedOutsideTheJobs("after the termination");
        for (const auto& [name, shown] : open) {
            const std::string& at = terminated;
            const fs::path& package = asked.packages[name];
            const auto held = heldUpPackages.find(name);
            const auto* question = asked.questionAbout(name);
            if (held != heldUpPackages.end()) {
                EXPECT_EQ(writtenPackage(package), held->second)
                    << at << ": " << name << " was written while held up";
                const fs::path copy = root.path() / "Recovered" / (name + " (Recovered).tandrelscene");
                if (shown->isDocumentEdited()) {
                    ASSERT_TRUE(fs::exists(copy))
                        << at << ": no recovery copy of " << name << " in the recovery folder";
                    EXPECT_EQ(contentsOf(copy), contentsOf(*shown))
                        << at << ": the edits of " << name << " are lost";
                    EXPECT_EQ(mediaMissingFrom(copy), std::vector<std::string>{}) << at << ": " << name;
                } else {
                    EXPECT_EQ(contentsOf(package), contentsOf(*shown))
                        << at << ": the place of " << name << " is lost";
                }
            } else if (question) {
                EXPECT_EQ(contentsOf(package).slides, question->whenAsked.slides)
                    << at << ": " << name << " written under its question";
                const fs::path copy = shows / (name + " (Recovered).tandrelscene");
                EXPECT_EQ(contentsOf(copy).slides, contentsOf(*shown).slides)
                    << at << ": the recovery copy of " << name << " lacks the edits";
                EXPECT_EQ(mediaMissingFrom(copy), std::vector<std::string>{}) << at << ": " << name;
            } else {
                EXPECT_EQ(contentsOf(package), contentsOf(*shown))
                    << at << ": " << name << " is not kept as it stood";
                EXPECT_EQ(mediaMissingFrom(package), std::vector<std::string>{}) << at << ": " << name;
            }
        }
    };

    for (int step = 0; step < 40; ++step) {
        const std::string where = "seed " + std::to_string(seed) + ", step " + std::to_string(step);
        if (below(20) == 0)
            return terminate("at " + where);
        std::string action;
        const auto list = documents.documents();
        const auto document = list.empty() ? nullptr : list[std::size_t(below(int(list.size())))];
        const bool titled = document && document->fileURL();
        noteCancels();
        switch (below(13)) {
        case 0:
        case 1:
            if (!titled)
                break;
            action = "edit";
            document->scene()->groups().front()->composition()->insertSlide(
                "S" + std::to_string(++slides), SlideState{}, 0, document->undoManager().get());
            break;
        case 2:
            if (!titled)
                break;
            action = "cue";
            document->scene()->groups().front()->setSlide(
                below(int(document->scene()->groups().front()->composition()->slides().size())) + 1,
                std::nullopt);
            break;
        case 3:
            if (!document)
                break;
            action = "save";
            ASSERT_TRUE(becomeKey(document)) << where;
            if (titled)
                documents.saveActiveDocument();
            break;
        case 4:
            if (!document)
                break;
            action = "close";
            windowOf(document)->close();
            break;
        case 5:
            action = "new scene";
            newScene->trigger();
            quitMeant = false;
            break;
        case 6:
            action = "quit";
            quitMeant = true;
            quit->trigger();
            break;
        case 7:
            action = "autosave";
            documents.autosaveDocuments();
            break;
        case 8:
            action = "time";
            main.clock.advance(SceneDocument::placeWriteDelay * 2);
            main.queue.drain();
            break;
        case 9:
            action = "answer";
            asked.answerOne();
            break;
        case 10:
            if (!titled)
                break;
            action = "import";
            startImport(document);
            break;
        case 11:
            action = "let an import go";
            ASSERT_TRUE(letAnImportGo()) << where << ": the import let go did not end";
            break;
        default:
            action = "let go";
            for (int jobs = below(3); jobs >= 0; --jobs)
                work.letOneGo();
        }
        noteCancels();
        QCoreApplication::processEvents();
        trail += " " + action;
        const std::string at = where + " (" + action + "), after" + trail;
        work.context = at;
        work.expectNothingChangedOutsideTheJobs("after the step");
        EXPECT_FALSE(imports.outwaited) << at << ": the window waited for a copy stuck in the kernel";

        // A show whose window closed holds what the operator chose, once its work ended.
        auto checkClosed = [&] {
            for (auto entry = open.begin(); entry != open.end();) {
                const auto& [name, shown] = *entry;
                const auto now = documents.documents();
                if (std::find(now.begin(), now.end(), shown) != now.end()) {
                    ++entry;
                    continue;
                }
                work.finish();
                const auto answered = asked.lastAnswer.find(name);
                const bool declined = answered != asked.lastAnswer.end() && answered->second.first == 1 &&
                                      shown->isDocumentEdited();
                if (declined)
                    EXPECT_EQ(contentsOf(asked.packages[name]).slides, answered->second.second.slides)
                        << at << ": the edits of " << name << " declined were written";
                else
                    EXPECT_EQ(contentsOf(asked.packages[name]), contentsOf(*shown))
                        << at << ": " << name << " closed without its edits or its place";
                EXPECT_EQ(mediaMissingFrom(asked.packages[name]), std::vector<std::string>{})
                    << at << ": " << name << " closed without the media its slides name";
                asked.lastAnswer.erase(name);
                entry = open.erase(entry);
            }
        };
        checkClosed();
        // Now and then everything asked for is written: the places performed reach the packages.
        // The place's own delay runs out first, often while a save is written: the save's end writes it.
        if (below(4) == 0) {
            main.clock.advance(SceneDocument::placeWriteDelay * 2);
            main.queue.drain();
            work.finish();
            QCoreApplication::processEvents();
            for (const auto& [name, shown] : open)
                if (!shown->isDocumentEdited())
                    EXPECT_EQ(contentsOf(asked.packages[name]), contentsOf(*shown))
                        << at << ": the package of " << name << " is not where the show is";
            checkClosed();
            noteCancels();
            // A quit still meant, with its saves written and no question up, has closed every show.
            if (quitMeant && asked.questions.empty())
                EXPECT_TRUE(quitBegun::has()) << at << ": the quit stopped short";
        }
        noteCancels();
        if (quitBegun::has()) {
            EXPECT_TRUE(quitMeant) << at << ": the program ended by a quit taken back";
            EXPECT_EQ(documents.documentCount(), 0u) << at << ": the program ended with a show open";
            return;
        }
        if (documents.documentCount() == 0 && !quitMeant)
            EXPECT_TRUE(shell.welcomeWindow().isVisible()) << at << ": no show open and no welcome window";
        if (HasFailure())
            return;
        // A show that closed opens again now and then, while no quit is pending.
        if (open.size() < 2 && below(3) == 0 && !quitMeant)
            for (const std::string name : {"A", "B"})
                if (!open.count(name)) {
                    ASSERT_TRUE(documents.openDocument(asked.packages[name])) << at;
                    work.finish();
                    QCoreApplication::processEvents();
                    for (const auto& each : documents.documents())
                        if (each->fileURL() && samePlace(*each->fileURL(), asked.packages[name]))
                            open[name] = each;
                    break;
                }
    }
    terminate("at the end");
}

// The answers to the questions to save, in turn, from the event loop.
struct ScriptedAnswers final : AlertPresenter {
    std::vector<std::size_t> answers;
    std::size_t asked = 0;
    QObject answering;
    void ask(const Alert& alert, Answered answered) override {
        const std::size_t answer = alert.buttons.size() == 3 ? answers.at(asked++) : 0;
        if (answered)
            QTimer::singleShot(0, &answering, [answered, answer] { answered(answer); });
    }
};

// Ctrl+Q on an edited show answered Save, an edit while it is written: once written, the edit is
// asked about; Cancel there takes the quit back, so a later close with Don't Save brings the welcome
// window, and the program runs on.
TEST_F(SavingProperty, AnEditMadeWhileTheQuitSavesIsAskedAboutAndItsCancelTakesTheQuitBack) {
    quitBegun::clear();
    ScriptedAnswers operatorSays;
    operatorSays.answers = {0, 2, 1};
    ApplicationShell shell(defaults, current, &operatorSays);
    DocumentController& documents = shell.documents();
    HeldFileWork& work = holdFileWork(documents);
    fs::create_directories(shows);
    ASSERT_TRUE(documents.newDocument());
    auto document = documents.documents().front();
    document->scene()->addGroup("Stage", 0, true, nullptr);
    const fs::path package = shows / "A.tandrelscene";
    ASSERT_TRUE(documents.saveDocument(document, package));
    work.finish();
    auto composition = document->scene()->groups().front()->composition();
    composition->insertSlide("before", SlideState{}, 0, document->undoManager().get());
    QAction* quit = shellCommand(shell, "quitAction");
    ASSERT_TRUE(quit);

    const auto whenAsked = contentsOf(*document).slides;
    quit->trigger();
    ASSERT_EQ(operatorSays.asked, 1u);
    letAnswersCome();
    ASSERT_TRUE(document->isSaving());
    composition->insertSlide("during", SlideState{}, 0, document->undoManager().get());
    work.finish();
    QCoreApplication::processEvents();
    EXPECT_EQ(operatorSays.asked, 2u) << "the edit made while it was written was not asked about";
    ASSERT_EQ(documents.documentCount(), 1u);
    EXPECT_EQ(contentsOf(package).slides, whenAsked);

    letAnswersCome();
    windowOf(document)->close();
    letAnswersCome();
    work.finish();
    QCoreApplication::processEvents();
    EXPECT_EQ(documents.documentCount(), 0u);
    EXPECT_FALSE(quitBegun::has()) << "the quit outlived its Cancel";
    EXPECT_TRUE(shell.welcomeWindow().isVisible());
    quitBegun::clear();
}

// A quit ends the program's loop: started now, as the program starts it, the loop takes the exit the
// quit asked for, which Qt would otherwise keep to end every later loop of the process at once.
void endTheProgramsLoop() {
    QObject ending;
    QTimer::singleShot(0, &ending, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

TEST_F(SavingProperty, WhatTheOperatorDoesWhileAShowIsWrittenIsKeptAndNothingElse) {
    for (std::uint32_t seed : testSeeds({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})) {
        // The ends of imports cut short are let go to it, and it ends last: once the copies ended.
        const RetiredWorkers retired;
        // Before the shell: the shows' ends, the program's too, cut the copies it holds.
        HeldImports imports;
        runSequence(seed, imports);
        EXPECT_FALSE(imports.outwaited)
            << "seed " << seed << ": the program's end waited for a copy stuck in the kernel";
        if (quitBegun::has())
            endTheProgramsLoop();
        quitBegun::clear();
        if (HasFailure())
            return;
        fs::remove_all(shows);
        fs::remove_all(root.path() / "Recovered");
    }
}

} // namespace
} // namespace tandrel
