// The item inspector of a running controller (on a virtual X display, driven with xdotool): a slide
// selected in the slide list is renamed in the inspector's name field; the Edit menu's Undo and Redo
// take the rename back and forth, and the saved package differs from the original by the new name
// alone. A picture of the inspector column is kept beside the test's output. Digits typed after a
// click on a greyed field or a control of the player inspector perform no cue. A cue renamed through
// its mark and undone is the old name again in the cue and the mark, as saved. A cue performed while
// a name is typed leaves the name with the item it was typed for.
#include "support/ControllerProgram.h"
#include "support/Eventually.h"
#include "support/PortHolder.h"
#include "support/RawHTTPClient.h"
#include "support/TestOutput.h"

namespace {

using namespace tandrel::test;
using InspectorProgram = ControllerProgramTest;

// The record of the first slide of the first composition in a scene tree; none without one.
tandrel::Json* firstSlide(tandrel::Json& tree) {
    // The items list names each slide as {"slide": identifier}.
    if (tree.is_object() && tree.contains("items") && tree.contains("slide") && !tree["items"].empty())
        return &tree["slide"][tree["items"][0].value("slide", std::string())];
    if (tree.is_object() || tree.is_array())
        for (auto& child : tree)
            if (auto* found = firstSlide(child))
                return found;
    return nullptr;
}

std::string firstSlideName(tandrel::Json tree) {
    auto* slide = firstSlide(tree);
    return slide ? slide->value("name", std::string()) : std::string();
}

TEST_F(InspectorProgram, ASlideRenamedInTheItemInspectorUndoesRedoesAndSaves) {
    const QString package = makePackage(folder.path(), QStringLiteral("Show"));
    const auto original = sceneTree(package);
    ASSERT_EQ(firstSlideName(original), "");
    // The media server off its well-known port, which another controller on this machine may hold.
    const std::uint16_t port = tandrel::freeProgramPort();
    ASSERT_NE(port, 0);
    start(first, {QStringLiteral("-MediaServerPort"), QString::number(port), package});
    QString window;
    ASSERT_TRUE(windowShown(QStringLiteral("Show"), window));
    // The first row of the slide list, then the name field of the item inspector it shows.
    ASSERT_TRUE(widgets().selectRow(QStringLiteral("slideListOutline"), 0));
    ASSERT_TRUE(widgets().clickWidget(QStringLiteral("itemInspector/nameTextField")));
    xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+a")});
    xdotool(
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("Finale")});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(windowShown(QStringLiteral("Show*"))) << "the rename is an edit";

    const QString shot = testOutputPath(QStringLiteral("inspector-column.png"));
    screenshot().copy(widgets().rect(QStringLiteral("MainSplit/inspector"))).save(shot);

    auto saved = [&] {
        const QDateTime before = modified(package);
        pressKeys(window, QStringLiteral("ctrl+s"));
        EXPECT_TRUE(programsReach([&] { return modified(package) != before; }));
        return sceneTree(package);
    };
    // Edit ▸ Undo, then Edit ▸ Redo, each saved once the field shows its effect (a save pressed while
    // the menu still closes is lost).
    auto edit = [&](const char* keys, const QString& shown) {
        pressKeys(window, QStringLiteral("alt+e"));
        for (const QString& key : QString::fromLatin1(keys).split(QLatin1Char(' ')))
            xdotool({QStringLiteral("key"), key});
        EXPECT_TRUE(programsReach([&] {
            return widgets().text(QStringLiteral("itemInspector/nameTextField")) == shown;
        })) << "the name field shows \""
            << shown.toStdString() << "\": " << widgets().lastAnswer().toStdString();
    };
    edit("Return", QString());
    EXPECT_EQ(firstSlideName(saved()), "");
    edit("Down Return", QStringLiteral("Finale"));
    const auto renamed = saved();
    EXPECT_EQ(firstSlideName(renamed), "Finale");
    // The composition differs by the name alone (the group's playing state is the window's).
    auto expected = original;
    ASSERT_NE(firstSlide(expected), nullptr);
    (*firstSlide(expected))["name"] = "Finale";
    std::vector<tandrel::Json> savedCompositions, expectedCompositions;
    objectsWithKey(renamed, "items", savedCompositions);
    objectsWithKey(expected, "items", expectedCompositions);
    EXPECT_EQ(savedCompositions, expectedCompositions);

    ASSERT_TRUE(quitController(first, window));
}

// A new document, staged in `folder`, whose own group "Main Group" holds the screen "Left" (under a
// main thread the caller provides).
std::shared_ptr<tandrel::SceneDocument> documentWithLeftScreen(const QString& folder) {
    tandrel::setStagingArea((folder + QStringLiteral("/staging")).toStdString());
    auto document = tandrel::SceneDocument::make();
    auto& scene = *document->scene();
    tandrel::PlayerData screen;
    screen.name = "Left";
    scene.insertPlayer(screen, scene.groups().front(), false, nullptr);
    return document;
}

// A group of one screen over three slides, the cue "C1" marked before the second and "C2" before
// the third.
QString makeCueShow(const QString& folder) {
    tandrel::FakeMainThread mainThread;
    auto document = documentWithLeftScreen(folder);
    auto& scene = *document->scene();
    auto composition = scene.groups().front()->composition();
    for (int slide = 1; composition->slides().size() < 3; ++slide)
        composition->insertSlide("S" + std::to_string(slide), tandrel::SlideState{},
                                 composition->items().size(), nullptr);
    // S1, C1, S2, C2, S3.
    for (const auto& [cue, position] : {std::pair{"C1", 1}, std::pair{"C2", 3}}) {
        scene.insertCue(cue, cue, scene.cues().size(), true, nullptr);
        composition->insertCueMark(cue, tandrel::CueMarkState{}, std::size_t(position), nullptr);
    }
    return savePackage(*document, folder, QStringLiteral("Show"));
}

TEST_F(InspectorProgram, DigitsTypedAfterAClickOnAGreyedFieldOrAControlOfTheInspectorPerformNoCue) {
    const QString package = makeCueShow(folder.path());
    // The margins section open, as an operator left it.
    QDir(folder.path()).mkpath(QStringLiteral("config/Tandrel"));
    QFile settings(folder.path() + QStringLiteral("/config/Tandrel/scene-tandrel.json"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(R"({"Sec#104.3": true})");
    settings.close();
    startOnFreePort(first, {QStringLiteral("-ShowWelcomeAtLaunch"), QStringLiteral("NO"), package});
    QString window;
    ASSERT_TRUE(programsReach([&] { return !(window = visibleWindow(QStringLiteral("Show"))).isEmpty(); }));
    const QString caption = QStringLiteral("previewCaption");

    struct Case {
        std::vector<const char*> clicked;
        std::vector<const char*> typed;
    };
    // The screen's own layout is not a margin box, so its margins are greyed: the stepper (a
    // field), and the slider clicked after the name field had the focus.
    const Case cases[] = {
        {{"playerInspector/marginStepper"}, {"2", "0.1"}},
        {{"playerInspector/nameTextField", "playerInspector/marginSlider"}, {"2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clicked.back());
        ASSERT_TRUE(widgets().selectRow(QStringLiteral("playerListOutline"), QStringLiteral("0.0")));
        ASSERT_TRUE(programsReach([&] {
            return widgets().text(caption).startsWith(QStringLiteral("Left "));
        })) << widgets().lastAnswer().toStdString();
        const QString before = widgets().text(caption).mid(5);
        for (const char* clicked : c.clicked)
            ASSERT_TRUE(widgets().clickWidget(QLatin1String(clicked)));
        for (const char* typed : c.typed)
            xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                     QLatin1String(typed)});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        // Selecting the group, after the keys, names it in the caption: by then the keys have been
        // handled.
        ASSERT_TRUE(widgets().selectRow(QStringLiteral("playerListOutline"), QStringLiteral("0")));
        ASSERT_TRUE(programsReach([&] {
            return widgets().text(caption).startsWith(QStringLiteral("Main Group "));
        })) << widgets().lastAnswer().toStdString();
        EXPECT_EQ(widgets().text(caption).mid(11).toStdString(), before.toStdString())
            << "a cue was performed";
    }

    // The list's digits still perform cues.
    xdotool({QStringLiteral("key"), QStringLiteral("2")});
    EXPECT_TRUE(programsReach([&] {
        return widgets().text(caption) == QStringLiteral("Main Group Slide 3");
    })) << widgets().lastAnswer().toStdString();
    ASSERT_TRUE(quitController(first, window));
}

// The names the saved scene gives the cue "C1": the cue's own, then its mark's.
std::vector<std::string> savedCueNames(const tandrel::Json& tree) {
    std::vector<std::string> names;
    std::vector<tandrel::Json> cues;
    objectsWithKey(tree, "cue", cues);
    for (const auto& cue : cues)
        if (cue["cue"].is_object() && cue["cue"].value("identifier", std::string()) == "C1")
            names.push_back(cue["cue"].value("name", std::string()));
    std::vector<tandrel::Json> compositions;
    objectsWithKey(tree, "cueMark", compositions);
    for (const auto& composition : compositions)
        if (composition["cueMark"].is_object() && composition["cueMark"].contains("C1"))
            names.push_back(composition["cueMark"]["C1"].value("name", std::string()));
    return names;
}

TEST_F(InspectorProgram, ACueRenamedThroughItsMarkIsUndoneInTheCueAndTheMarkAndSavedSo) {
    const QString package = makeCueShow(folder.path());
    startOnFreePort(first, {QStringLiteral("-ShowWelcomeAtLaunch"), QStringLiteral("NO"), package});
    QString window;
    ASSERT_TRUE(windowShown(QStringLiteral("Show"), window));
    // Rows: S1, C1, S2, C2, S3: the mark of "C1", renamed in the item inspector.
    ASSERT_TRUE(widgets().selectRow(QStringLiteral("slideListOutline"), 1));
    ASSERT_TRUE(widgets().clickWidget(QStringLiteral("itemInspector/nameTextField")));
    xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+a")});
    xdotool(
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("Azure")});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(windowShown(QStringLiteral("Show*"))) << "the rename is an edit";
    auto saved = [&] {
        const QDateTime before = modified(package);
        pressKeys(window, QStringLiteral("ctrl+s"));
        EXPECT_TRUE(programsReach([&] { return modified(package) != before; }));
        return sceneTree(package);
    };
    EXPECT_EQ(savedCueNames(saved()), (std::vector<std::string>{"Azure", "Azure"}));

    // Edit ▸ Undo, saved once the field shows its effect.
    pressKeys(window, QStringLiteral("alt+e"));
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_TRUE(programsReach([&] {
        return widgets().text(QStringLiteral("itemInspector/nameTextField")) == QStringLiteral("C1");
    })) << widgets().lastAnswer().toStdString();
    EXPECT_EQ(savedCueNames(saved()), (std::vector<std::string>{"C1", "C1"}));
    ASSERT_TRUE(quitController(first, window));
}

// Every name the saved scene holds (groups, screens, slides, cue marks, cues, layers), sorted.
std::vector<std::string> savedNames(const tandrel::Json& tree) {
    std::vector<std::string> names;
    std::vector<tandrel::Json> named;
    objectsWithKey(tree, "name", named);
    for (const auto& object : named)
        if (object["name"].is_string())
            names.push_back(object["name"].get<std::string>());
    std::sort(names.begin(), names.end());
    return names;
}

// "Main Group" with the screen "Left" over six slides "One" to "Six", each with one base layer
// ("s01_red" to "s06_blue"); the cue "Green" (C1) is marked before the fourth slide, "Blue" (C2)
// before the sixth: the slide list's rows are One, Two, Three, Green, Four, Five, Blue, Six.
QString makeTypingShow(const QString& folder) {
    tandrel::FakeMainThread mainThread;
    auto document = documentWithLeftScreen(folder);
    auto& scene = *document->scene();
    auto composition = scene.groups().front()->composition();
    const char* slides[] = {"One", "Two", "Three", "Four", "Five", "Six"};
    const char* layers[] = {"s01_red", "s02_green", "s03_red", "s04_green", "s05_red", "s06_blue"};
    for (int index = 0; index < 6; ++index) {
        const std::string number = std::to_string(index + 1);
        // The new scene's own slide first.
        auto slide = index == 0
                         ? composition->slides().front()
                         : composition->insertSlide("S" + number, {}, composition->items().size(), nullptr);
        slide->setName(slides[index]);
        slide->insertBaseLayer("B" + number,
                               tandrel::LayerState{.name = layers[index], .kind = tandrel::LayerKind::blank},
                               0, nullptr);
    }
    for (const auto& [cue, name, position] : {std::tuple{"C1", "Green", 3}, std::tuple{"C2", "Blue", 6}}) {
        scene.insertCue(cue, name, scene.cues().size(), true, nullptr);
        composition->insertCueMark(cue, tandrel::CueMarkState{.name = name}, std::size_t(position), nullptr);
    }
    return savePackage(*document, folder, QStringLiteral("Show"));
}

// A name being typed belongs to the item it was begun for: a cue performed mid-word, from the web
// remote (as a browser posts it) or the toolbar's cue strip, moves the show and the lists, but the
// field stays on its item with the typing, the inspector stays where it was, and the rest of the word
// and its Return rename that item alone, in every inspector's name field; the pane's heading goes on
// naming it. Then the field shows the selection as the cue left it, without the keys.
TEST_F(InspectorProgram, ANameBeingTypedStaysWithItsItemWhateverCueIsPerformedMidWord) {
    const QString package = makeTypingShow(folder.path());
    const auto original = savedNames(sceneTree(package));
    const std::uint16_t port = tandrel::freeProgramPort();
    ASSERT_NE(port, 0);
    start(first, {QStringLiteral("-MediaServerPort"), QString::number(port),
                  QStringLiteral("-ShowWelcomeAtLaunch"), QStringLiteral("NO"), package});
    QString window;
    ASSERT_TRUE(windowShown(QStringLiteral("Show"), window));
    const QString caption = QStringLiteral("previewCaption");

    struct Case {
        const char* playerRow;
        const char* slideRow; // none: the player's inspector
        const char* field;
        // Performed mid-word: from the remote by its identifier, else from the cue strip by its name.
        const char* remoteCue;
        const char* stripCue;
        const char* captionAfterCue;
        const char* oldName;
        const char* typedBefore;
        const char* typedAfter;
        const char* shownAfterReturn;
    };
    const Case cases[] = {
        {"0", "2", "layerInspector/nameTextField", "C2", nullptr, "Slide 6", "s03_red", "K1", "M1",
         "s06_blue"},
        {"0", "0", "itemInspector/nameTextField", nullptr, "Green", "Slide 4", "One", "Op", "en", "Four"},
        {"0", "6", "itemInspector/nameTextField", nullptr, "Green", "Slide 4", "Blue", "Sk", "y", "Four"},
        {"0.0", nullptr, "playerInspector/nameTextField", "C2", nullptr, "Slide 6", "Left", "St", "age",
         "LeftStage"},
    };
    auto expected = original;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const QString field = QLatin1String(c.field);
        ASSERT_TRUE(widgets().selectRow(QStringLiteral("playerListOutline"), QLatin1String(c.playerRow)));
        if (c.slideRow)
            ASSERT_TRUE(widgets().selectRow(QStringLiteral("slideListOutline"), QLatin1String(c.slideRow)));
        // The layer of the selected slide: the first row of the layer list's base section.
        if (field.startsWith(QStringLiteral("layer")))
            ASSERT_TRUE(widgets().selectRow(QStringLiteral("layerListOutline"), QStringLiteral("1.0")));
        ASSERT_TRUE(programsReach([&] { return widgets().text(field) == QLatin1String(c.oldName); }))
            << widgets().lastAnswer().toStdString();
        ASSERT_TRUE(widgets().clickWidget(field));
        xdotool({QStringLiteral("key"), QStringLiteral("End")});
        const QString typed = QLatin1String(c.oldName) + QLatin1String(c.typedBefore);
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                 QLatin1String(c.typedBefore)});
        ASSERT_TRUE(programsReach([&] { return widgets().text(field) == typed; }))
            << widgets().lastAnswer().toStdString();
        // The heading over the pane ("Cue" over a cue's mark), which must go on naming what it holds.
        const QString heading = QStringLiteral("inspectorTitle%1")
                                    .arg(field.startsWith(QStringLiteral("player"))  ? 0
                                         : field.startsWith(QStringLiteral("layer")) ? 1
                                                                                     : 2);
        const QString headed = widgets().text(heading);
        ASSERT_FALSE(headed.isEmpty()) << widgets().lastAnswer().toStdString();

        if (c.remoteCue) {
            // Answered 200 once the controller has performed it, or 202 when its main thread was held
            // past the wait (a loaded machine): the caption below shows it performed.
            const auto performed = tandrel::rawHTTPRequest(
                port, "POST", std::string("/api/cue/") + c.remoteCue, "Prefer: wait=10\r\n");
            ASSERT_TRUE(performed);
            ASSERT_TRUE(performed->status == 200 || performed->status == 202) << performed->status;
        } else {
            ASSERT_TRUE(
                widgets().clickItem(QStringLiteral("documentToolbar/cues"), QLatin1String(c.stripCue)));
        }
        ASSERT_TRUE(programsReach([&] {
            return widgets().text(caption).endsWith(QLatin1String(c.captionAfterCue));
        })) << "the cue was not performed: "
            << widgets().lastAnswer().toStdString();
        // On screen: the inspector and its field as they were.
        EXPECT_EQ(widgets().text(field), typed) << "the field left its item";
        EXPECT_FALSE(widgets().rect(field).isEmpty()) << "the inspector switched";
        EXPECT_EQ(widgets().text(heading).toStdString(), headed.toStdString()) << "the heading left its item";

        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                 QLatin1String(c.typedAfter)});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        EXPECT_TRUE(programsReach([&] { return widgets().text(field) == QLatin1String(c.shownAfterReturn); }))
            << widgets().lastAnswer().toStdString();
        const std::string renamed = typed.toStdString() + c.typedAfter;
        // Moved on to another item, the field has given up the keys: a correction typed now edits
        // nothing the operator did not choose.
        if (renamed != c.shownAfterReturn) {
            xdotool({QStringLiteral("key"), QStringLiteral("BackSpace"), QStringLiteral("x"),
                     QStringLiteral("Return")});
            // Saved after them, so they have been handled.
            const QDateTime before = modified(package);
            pressKeys(window, QStringLiteral("ctrl+s"));
            ASSERT_TRUE(programsReach([&] { return modified(package) != before; }));
            EXPECT_EQ(widgets().text(field).toStdString(), c.shownAfterReturn)
                << "the key edited another item";
        }
        // A cue's name is its own and its mark's.
        for (auto name = std::find(expected.begin(), expected.end(), c.oldName); name != expected.end();
             name = std::find(name + 1, expected.end(), c.oldName))
            *name = renamed;
    }
    std::sort(expected.begin(), expected.end());

    const QDateTime before = modified(package);
    pressKeys(window, QStringLiteral("ctrl+s"));
    ASSERT_TRUE(programsReach([&] { return modified(package) != before; }));
    EXPECT_EQ(savedNames(sceneTree(package)), expected);
    ASSERT_TRUE(quitController(first, window));
}

} // namespace
