// Random sequences of edits, performances and closes of a saved show through the document
// controller, where the question to save an edited show is answered Save, Don't Save or Cancel at
// random while, under the question, the autosave runs, the place of the screens is due and the
// program may be terminated. While the question is open the package stays as it was when asked
// (a termination keeps the edits in a recovery copy instead); Don't Save and Cancel leave it so;
// Save writes what the document holds.
#include "HeldFileWork.h"
#include "ShellFixture.h"
#include "WrittenPackage.h"
#include "document/SceneCoding.h"
#include "model/Composition.h"
#include "model/PlayerGroup.h"
#include "model/records/SlideState.h"
#include "support/Seeds.h"
#include "ui/shell/ApplicationShell.h"
#include "ui/shell/DocumentController.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <functional>
#include <random>
#include <set>

namespace tandrel {
namespace {

namespace fs = std::filesystem;

std::set<fs::path> packagesIn(const fs::path& folder) {
    std::set<fs::path> packages;
    for (const auto& item : fs::directory_iterator(folder))
        packages.insert(item.path());
    return packages;
}

std::vector<std::uint8_t> recordOf(const SceneDocument& document) {
    return scenePropertyList(sceneCodingData(*document.scene()));
}

// Keeps the question to save up until the test answers it; other alerts get their first button.
struct AskedOperator final : AlertPresenter {
    Answered question;
    QObject answering;
    void ask(const Alert& alert, Answered answered) override {
        if (alert.buttons.size() == 3)
            question = std::move(answered);
        else if (answered)
            QTimer::singleShot(0, &answering, [answered] { answered(0); });
    }
};

class ClosingQuestionProperty : public ApplicationShellTest {
protected:
    void runSequence(std::uint32_t seed);

    fs::path shows = root.path() / "Shows";
    fs::path show = shows / "Gala.tandrelscene";
};

void ClosingQuestionProperty::runSequence(std::uint32_t seed) {
    std::mt19937 random(seed);
    auto below = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
    AskedOperator asked;
    ApplicationShell shell(defaults, current, &asked);
    DocumentController& documents = shell.documents();
    HeldFileWork& work = holdFileWork(documents);
    documents.setRecoveryFolder(root.path() / "Recovered");
    fs::create_directories(shows);
    ASSERT_TRUE(documents.newDocument());
    ASSERT_TRUE(documents.saveDocument(documents.documents().front(), show));
    work.finish();
    int slides = 0;

    for (int step = 0; step < 16; ++step) {
        if (documents.documentCount() == 0) {
            ASSERT_TRUE(documents.openDocument(show));
            work.finish();
        }
        const auto document = documents.documents().front();
        if (document->scene()->groups().empty())
            document->scene()->addGroup("Stage", 0, true, nullptr);
        auto group = document->scene()->groups().front();
        auto composition = group->composition();
        const std::string where = "seed " + std::to_string(seed) + ", step " + std::to_string(step);
        switch (below(5)) {
        case 0:
        case 1:
            composition->insertSlide("S" + std::to_string(++slides), SlideState{},
                                     composition->items().size(), document->undoManager().get());
            break;
        case 2:
            group->setSlide(below(int(composition->slides().size())), std::nullopt);
            break;
        case 3:
            documents.autosaveDocuments();
            break;
        default: {
            // The place written before the question was the operator's to keep: it lands first.
            work.finish();
            const Written askedAt = writtenPackage(show);
            const bool edited = document->isDocumentEdited();
            const std::size_t answer = std::size_t(below(3));
            windowOf(document)->close();
            // Under the question, the autosave comes round, the place is due and a signal may come.
            if (asked.question) {
                for (int event = below(4); event > 0; --event) {
                    switch (below(3)) {
                    case 0:
                        documents.autosaveDocuments();
                        break;
                    case 1:
                        main.clock.advance(SceneDocument::placeWriteDelay * 2);
                        main.queue.drain();
                        break;
                    default: {
                        // The edits the operator has not answered for are kept beside the show.
                        const auto before = packagesIn(shows);
                        documents.saveEditsWithoutAsking();
                        auto copies = packagesIn(shows);
                        for (const auto& package : before)
                            copies.erase(package);
                        ASSERT_EQ(copies.size(), 1u) << where << ": no recovery copy";
                        EXPECT_EQ(writtenPackage(*copies.begin()).scene, recordOf(*document))
                            << where << ": the recovery copy lacks the edits";
                    }
                    }
                    EXPECT_EQ(writtenPackage(show), askedAt)
                        << where << ": the show was written under the question";
                }
                std::exchange(asked.question, nullptr)(answer);
            }
            // Save closes the window once the show is written.
            work.finish();
            QCoreApplication::processEvents();
            const bool closed = documents.documentCount() == 0;
            if (!edited) {
                EXPECT_TRUE(closed) << where << ": an unedited show closes without a question";
                break;
            }
            const char* answers[] = {"Save", "Don't Save", "Cancel"};
            const std::string answered = where + " (" + answers[answer] + ")";
            EXPECT_EQ(closed, answer != 2) << answered;
            if (answer == 0)
                EXPECT_EQ(writtenPackage(show).scene, recordOf(*document))
                    << answered << ": Save wrote another show";
            else
                EXPECT_EQ(writtenPackage(show), askedAt)
                    << answered << ": the show is not as it was when asked";
            if (answer == 2)
                EXPECT_TRUE(document->isDocumentEdited()) << answered;
        }
        }
        main.queue.drain();
        work.finish();
        QCoreApplication::processEvents();
        if (HasFailure())
            return;
    }
}

TEST_F(ClosingQuestionProperty, TheShowIsWrittenOnlyAsTheOperatorAnswers) {
    for (std::uint32_t seed : testSeeds({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})) {
        runSequence(seed);
        if (HasFailure())
            return;
        fs::remove_all(shows);
    }
}

} // namespace
} // namespace tandrel
