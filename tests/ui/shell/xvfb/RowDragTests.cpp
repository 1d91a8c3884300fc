// Drags of rows (slides, layers, players) through real mouse events on an X server, whose loop (Qt's
// own, until the drop) meets what the show does meanwhile at seeded moments: a held save ends (one
// asked for, or the one a close or a quit answered Save waits for), a cue, a show's window closed, a
// quit, a termination. Each drag ends by a drop on another row or by Escape, unless what came ended it.
// After every drag nothing was deleted beneath its loop, nor the last show's close told there, every
// closed window is gone, a closed show's package holds what the show held, rows dropped in a show
// still open moved, and the welcome window is up whenever no show is open and no quit is meant.
#include "../HeldFileWork.h"
#include "../ShellFixture.h"
#include "document/DocumentFiles.h"
#include "document/ScriptedFormatInteraction.h"
#include "model/Composition.h"
#include "model/PlayerGroup.h"
#include "model/Slide.h"
#include "model/records/LayerState.h"
#include "model/records/SlideState.h"
#include "support/Seeds.h"
#include "ui/controls/ListOutlineView.h"
#include "ui/shell/ApplicationShell.h"
#include "ui/shell/WelcomeWindow.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>

namespace tandrel {
namespace {

namespace fs = std::filesystem;

// Before the application is made: the drags need a window system with a drag loop of its own.
const bool onTheXServer = [] {
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}();

std::vector<std::string> slidesOf(const SceneDocument& document) {
    std::vector<std::string> slides;
    for (const auto& slide : document.scene()->groups().front()->composition()->slides())
        slides.push_back(slide->identifier());
    return slides;
}

std::vector<std::string> slidesOf(const fs::path& package) {
    auto read = SceneDocument::make();
    read->open(package, std::make_shared<ScriptedFormatInteraction>());
    auto slides = slidesOf(*read);
    read->close();
    return slides;
}

// Every row a drag can move: the groups, their slides and the slides' layers, in order.
std::vector<std::string> rowsOf(const SceneDocument& document) {
    std::vector<std::string> rows;
    for (const auto& group : document.scene()->groups()) {
        rows.push_back(group->identifier());
        for (const auto& slide : group->composition()->slides()) {
            rows.push_back(" " + slide->identifier());
            for (const auto& [identifier, layer] : slide->baseLayers())
                rows.push_back("  " + identifier);
        }
    }
    return rows;
}

// The rows a list shows, top to bottom, by their index.
std::vector<QModelIndex> shownRows(const ListOutlineView& list) {
    std::vector<QModelIndex> rows;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < list.model()->rowCount(parent); ++row) {
            const QModelIndex index = list.model()->index(row, 0, parent);
            if (list.visualRect(index).isValid() &&
                list.viewport()->rect().contains(list.visualRect(index).center()))
                rows.push_back(index);
            walk(index);
        }
    };
    walk(QModelIndex());
    return rows;
}

// Notes whether a key reached it, which a drag under way takes first.
struct EscapeTarget final : QWidget {
    bool reached = false;
    void keyPressEvent(QKeyEvent*) override { reached = true; }
};

class RowDrags : public ApplicationShellTest {
protected:
    void runSequence(std::uint32_t seed);
    fs::path shows = root.path() / "Shows";
};

void RowDrags::runSequence(std::uint32_t seed) {
    std::mt19937 random(seed);
    auto below = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
    quitBegun::clear();
    // Every question is answered Save (the window stays, and closes once written), from the loop.
    RecordedAlerts asked;
    ApplicationShell shell(defaults, current, &asked);
    DocumentController& documents = shell.documents();
    HeldFileWork& work = holdFileWork(documents);
    documents.setRecoveryFolder(root.path() / "Recovered");
    fs::create_directories(shows);
    QAction* quit = shellCommand(shell, "quitAction");
    ASSERT_TRUE(quit);

    // Two shows of two groups, four slides of two layers each.
    std::map<std::string, fs::path> packages;
    for (const std::string name : {"A", "B"}) {
        ASSERT_TRUE(documents.newDocument());
        auto document = documents.documents().back();
        document->scene()->addGroup("Side", 1, true, nullptr);
        auto composition = document->scene()->groups().front()->composition();
        for (int slide = 3; slide >= 0; --slide) {
            LayerState blank;
            blank.kind = LayerKind::blank;
            SlideState state;
            state.bases = OrderedSet<std::string>{"L1", "L2"};
            state.base = IdentifierMap<LayerState>{{"L1", blank}, {"L2", blank}};
            composition->insertSlide(name + std::to_string(slide), state, 0, document->undoManager().get());
        }
        document->scene()->groups().front()->setSlide(1, std::nullopt);
        packages[name] = shows / (name + ".tandrelscene");
        ASSERT_TRUE(documents.saveDocument(document, packages[name]));
        work.finish();
    }
    QCoreApplication::processEvents();

    bool quitMeant = false;
    int edits = 0;
    std::string trail;
    for (int step = 0; step < 8; ++step) {
        const auto open = documents.documents();
        if (open.empty())
            return;
        const auto document = open[std::size_t(below(int(open.size())))];
        const auto other = open.size() > 1 ? open[document == open[0] ? 1 : 0] : nullptr;
        auto* window = windowOf(document);
        ASSERT_TRUE(window);
        // On top, as the operator's click puts it: the drag drops on the window under the pointer.
        window->raise();
        ASSERT_TRUE(becomeKey(document));
        auto edit = [&] {
            document->scene()->groups().front()->composition()->insertSlide(
                "E" + std::to_string(++edits), SlideState{}, 0, document->undoManager().get());
        };
        // What is under way when the drag begins, and what lands inside its loop.
        std::string event;
        std::function<void()> inside;
        bool exitAsked = false;
        switch (below(7)) {
        case 0:
            event = "a save ends";
            edit();
            documents.saveActiveDocument();
            inside = [&] { work.finish(); };
            break;
        case 1:
            event = "the save a close waits for ends";
            edit();
            window->close();
            letAnswersCome();
            inside = [&] { work.finish(); };
            break;
        case 2:
            event = "the saves a quit waits for end";
            edit();
            quitMeant = true;
            quit->trigger();
            letAnswersCome();
            inside = [&] {
                for (int round = 0; round < 4; ++round) {
                    work.finish();
                    letAnswersCome();
                }
            };
            break;
        case 3:
            event = "a cue";
            inside = [&] { document->scene()->groups().front()->setSlide(below(4) + 1, std::nullopt); };
            break;
        case 4:
            event = "its own window closed";
            inside = [&] { windowOf(document)->close(); };
            break;
        case 5:
            event = "the other window closed";
            inside = [&] {
                if (other && windowOf(other))
                    windowOf(other)->close();
            };
            break;
        default:
            event = "a termination";
            inside = [&] {
                exitAsked = true;
                documents.saveEditsWithoutAsking();
                // As a signal ends the program: every loop ends.
                QCoreApplication::exit(0);
            };
        }
        // The closes asked for before the drag may have been answered already.
        window = windowOf(document);
        if (!window || !window->isVisible())
            continue;
        static const char* lists[] = {"slideListOutline", "layerListOutline", "playerListOutline"};
        std::string listName = lists[below(3)];
        auto* list = window->findChild<ListOutlineView*>(QString::fromLatin1(listName.c_str()));
        ASSERT_TRUE(list && list->isVisible()) << listName;
        auto dragsARow = [&] {
            const auto rows = shownRows(*list);
            return std::any_of(rows.begin(), rows.end(), [](const QModelIndex& row) {
                return row.flags().testFlag(Qt::ItemIsDragEnabled);
            });
        };
        // The layer list shows the layers of the slide selected: a slide of layers is clicked first.
        auto* slides = window->findChild<ListOutlineView*>(QStringLiteral("slideListOutline"));
        for (const QModelIndex& slide : shownRows(*slides)) {
            if (dragsARow())
                break;
            QTest::mouseClick(slides->viewport(), Qt::LeftButton, {}, slides->visualRect(slide).center());
            main.queue.drain();
            QCoreApplication::processEvents();
        }
        // Where no slide shows layers that drag, the slides are dragged.
        if (!dragsARow()) {
            listName = "slideListOutline";
            list = slides;
        }
        const auto rows = shownRows(*list);
        // A group of one slide has nowhere to move it.
        if (rows.size() < 2)
            continue;
        const bool drop = below(3) != 0;
        const std::string at = "seed " + std::to_string(seed) + ", step " + std::to_string(step) + " (" +
                               listName + ", " + event + (drop ? ", a drop" : ", Escape") + "), after" +
                               trail;
        trail += " " + event;

        // Every document window deleted while the drag's loop runs is noted.
        bool insideTheLoop = false;
        std::vector<std::string> deletedBeneath;
        std::vector<QPointer<QWidget>> windows;
        std::map<SceneDocument*, std::string> names;
        // Gone with this step, as what its connections note is.
        QObject watching;
        for (const auto& each : open) {
            windows.emplace_back(windowOf(each));
            names[each.get()] = each->displayName();
            if (windows.back())
                QObject::connect(windows.back(), &QObject::destroyed, &watching,
                                 [&, name = each->displayName()] {
                                     if (insideTheLoop)
                                         deletedBeneath.push_back(name);
                                 });
        }
        // What follows the last show's close (the welcome window, the quit) waits for the loop too.
        QObject::connect(&documents, &DocumentController::lastDocumentClosed, &watching, [&] {
            if (insideTheLoop)
                deletedBeneath.push_back("no show left, told");
        });
        // A window closed or the program ended cancels the drag: no drop follows then.
        std::vector<QPointer<QWidget>> shown;
        std::copy_if(windows.begin(), windows.end(), std::back_inserter(shown),
                     [](const auto& window) { return window; });
        QPointer<ListOutlineView> dragged = list;
        auto dragGoesOn = [&] {
            return !exitAsked && dragged && std::all_of(shown.begin(), shown.end(), [](const auto& window) {
                return window && window->isVisible();
            });
        };
        // The first row that drags goes below the last, or the drag is let go with Escape.
        const auto first = std::find_if(rows.begin(), rows.end(), [](const QModelIndex& row) {
            return row.flags().testFlag(Qt::ItemIsDragEnabled);
        });
        ASSERT_NE(first, rows.end()) << at << ": no row drags";
        const QPoint from = list->visualRect(*first).center();
        const QPoint to = list->visualRect(rows.back()).bottomLeft() + QPoint(20, -2);
        const auto rowsBefore = rowsOf(*document);
        QObject landing;
        QTimer::singleShot(below(3) * 5, &landing, [&] {
            if (insideTheLoop)
                inside();
        });
        // Whatever the drag met, an Escape ends it if it still runs: a running drag takes every key,
        // and a window closed under it ended it already, so that the key reaches its target.
        EscapeTarget escapeTarget;
        QTimer::singleShot(30, &landing, [&] {
            if (!insideTheLoop)
                return;
            if (drop && dragGoesOn()) {
                QTest::mouseMove(list->viewport(), to);
                QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, to);
                return;
            }
            QTest::keyClick(&escapeTarget, Qt::Key_Escape);
            if (!exitAsked && !dragGoesOn())
                EXPECT_TRUE(escapeTarget.reached)
                    << at << ": the drag went on after a window closed under it";
        });
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, from);
        // The first move makes it a drag, the next one far enough starts it, its loop running until
        // the drop.
        QTest::mouseMove(list->viewport(), from + QPoint(0, 1));
        // The rows dragged are those selected: a drop below the last moves them unless they are there.
        const auto selected = list->selectionModel()->selectedRows();
        const bool inPlace = std::all_of(selected.begin(), selected.end(), [&](const QModelIndex& row) {
            return row.row() >= list->model()->rowCount(row.parent()) - selected.size();
        });
        insideTheLoop = true;
        QTest::mouseMove(list->viewport(), from + QPoint(0, QApplication::startDragDistance() + 8));
        insideTheLoop = false;
        EXPECT_EQ(deletedBeneath, std::vector<std::string>{}) << at << ": deleted beneath the drag's loop";
        if (HasFailure())
            return;
        const bool terminated = event == "a termination";
        if (terminated) {
            // The program's own loop would end now; the test's takes the exit instead.
            QObject ending;
            QTimer::singleShot(0, &ending, [] { QCoreApplication::exit(0); });
            QCoreApplication::exec();
        }
        letAnswersCome();
        main.queue.drain();
        work.finish();
        letAnswersCome();
        for (std::size_t each = 0; each < open.size(); ++each) {
            const auto now = documents.documents();
            if (std::find(now.begin(), now.end(), open[each]) != now.end())
                continue;
            EXPECT_FALSE(windows[each])
                << at << ": the closed window of " << names[open[each].get()] << " is left";
            EXPECT_EQ(slidesOf(packages[names[open[each].get()]]), slidesOf(*open[each]))
                << at << ": " << names[open[each].get()] << " closed without what it held";
        }
        const auto now = documents.documents();
        const bool stillOpen = std::find(now.begin(), now.end(), document) != now.end();
        // A move of rows, where nothing closed or ended the drag first, nor moved the layer list to
        // another slide's layers (a cue).
        const bool rowsStay = !(event == "a cue" && listName == "layerListOutline");
        if (drop && stillOpen && rowsStay && !selected.empty() && !inPlace &&
            event != "its own window closed" && event != "the other window closed" && !terminated &&
            !quitMeant)
            EXPECT_NE(rowsOf(*document), rowsBefore) << at << ": the drop was not applied";
        if (terminated)
            return;
        if (quitBegun::has()) {
            EXPECT_TRUE(quitMeant) << at;
            EXPECT_EQ(documents.documentCount(), 0u) << at << ": the program ended with a show open";
            return;
        }
        if (documents.documentCount() == 0 && !quitMeant)
            EXPECT_TRUE(shell.welcomeWindow().isVisible()) << at << ": no show open and no welcome window";
        if (HasFailure())
            return;
    }
}

TEST_F(RowDrags, WhatLandsInsideADragsLoopDeletesNothingBeneathItAndLosesNoEdit) {
    ASSERT_TRUE(onTheXServer);
    for (std::uint32_t seed : testSeeds({1, 2, 3, 4, 5, 6})) {
        runSequence(seed);
        if (quitBegun::has()) {
            QObject ending;
            QTimer::singleShot(0, &ending, [] { QCoreApplication::exit(0); });
            QCoreApplication::exec();
        }
        quitBegun::clear();
        if (HasFailure())
            return;
        fs::remove_all(shows);
        fs::remove_all(root.path() / "Recovered");
    }
}

} // namespace
} // namespace tandrel
