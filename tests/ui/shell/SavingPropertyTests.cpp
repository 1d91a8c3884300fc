// Random operator actions on two saved shows while their file work is held by the test and let go at
// random moments: edits, cues, saves, closes answered Save, Don't Save or Cancel, New Scene, quits,
// autosaves and a termination, each possibly while a show is being written, and each possibly while
// a question to save is up, answered steps later. After every step nothing crashed; a closed show's package
// holds its edits and the place last performed, or, where the operator declined them, not the edits; once the
// work ended, an open unedited show's package holds the place last performed; the program ends only by a quit
// still meant; the welcome window is up whenever no show is open.
#include "HeldFileWork.h"
#include "ShellFixture.h"
#include "document/DocumentFiles.h"
#include "document/ScriptedFormatInteraction.h"
#include "model/Composition.h"
#include "model/PlayerGroup.h"
#include "model/Slide.h"
#include "model/foundation/QuitBegun.h"
#include "model/records/SlideState.h"
#include "support/Seeds.h"
#include "ui/shell/ApplicationShell.h"
#include "ui/shell/WelcomeWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QTimer>

#include <map>
#include <random>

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
// it answered at random; other alerts get their first button from the event loop.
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

class SavingProperty : public ApplicationShellTest {
protected:
    void runSequence(std::uint32_t seed);
    fs::path shows = root.path() / "Shows";
};

void SavingProperty::runSequence(std::uint32_t seed) {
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
    // The commands as the operator's keys give them.
    QAction* quit = nullptr;
    QAction* newScene = nullptr;
    for (QAction* action : shell.commonActions()) {
        if (action->objectName() == QStringLiteral("quitAction"))
            quit = action;
        if (action->objectName() == QStringLiteral("newDocumentAction"))
            newScene = action;
    }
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
    bool quitMeant = false;
    int slides = 0;
    std::string trail;

    for (int step = 0; step < 40; ++step) {
        const std::string where = "seed " + std::to_string(seed) + ", step " + std::to_string(step);
        std::string action;
        const auto list = documents.documents();
        const auto document = list.empty() ? nullptr : list[std::size_t(below(int(list.size())))];
        const bool titled = document && document->fileURL();
        const std::size_t cancelsBefore = asked.cancels;
        switch (below(11)) {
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
        default:
            action = "let go";
            for (int jobs = below(3); jobs >= 0; --jobs)
                work.letOneGo();
        }
        if (asked.cancels != cancelsBefore)
            quitMeant = false;
        QCoreApplication::processEvents();
        trail += " " + action;
        const std::string at = where + " (" + action + "), after" + trail;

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
            // A quit still meant, with its saves written and no question up, has closed every show.
            if (quitMeant && asked.questions.empty())
                EXPECT_TRUE(quitBegun::has()) << at << ": the quit stopped short";
        }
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
    // The program is terminated: what was performed and edited is kept, in place or, while the
    // operator is still asked about it, beside it.
    documents.saveEditsWithoutAsking();
    for (const auto& [name, shown] : open) {
        const std::string at = "seed " + std::to_string(seed) + ", termination: " + name;
        if (const auto* question = asked.questionAbout(name)) {
            EXPECT_EQ(contentsOf(asked.packages[name]).slides, question->whenAsked.slides)
                << at << ": written under its question";
            EXPECT_EQ(contentsOf(shows / (name + " (Recovered).tandrelscene")).slides,
                      contentsOf(*shown).slides)
                << at << ": the recovery copy lacks the edits";
        } else {
            EXPECT_EQ(contentsOf(asked.packages[name]), contentsOf(*shown))
                << at << " is not kept as it stood";
        }
    }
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
    QAction* quit = nullptr;
    for (QAction* action : shell.commonActions())
        if (action->objectName() == QStringLiteral("quitAction"))
            quit = action;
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

TEST_F(SavingProperty, WhatTheOperatorDoesWhileAShowIsWrittenIsKeptAndNothingElse) {
    for (std::uint32_t seed : testSeeds({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})) {
        runSequence(seed);
        quitBegun::clear();
        if (HasFailure())
            return;
        fs::remove_all(shows);
        fs::remove_all(root.path() / "Recovered");
    }
}

} // namespace
} // namespace tandrel
