// The item inspector of a running controller (on a virtual X display, driven with xdotool): a slide
// selected in the slide list is renamed in the inspector's name field; the Edit menu's Undo and Redo
// take the rename back and forth, and the saved package differs from the original by the new name
// alone. A picture of the inspector column is kept beside the test's output. Digits typed after a
// click on a greyed field or a control of the player inspector perform no cue. A cue renamed through
// its mark and undone is the old name again in the cue and the mark, as saved.
#include "support/ControllerProgram.h"
#include "support/Eventually.h"
#include "support/PortHolder.h"
#include "support/RawHTTPClient.h"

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

    const QString shot = QDir::currentPath() + QStringLiteral("/inspector-column.png");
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

// A group of one screen over three slides, the cue "C1" marked before the second and "C2" before
// the third.
QString makeCueShow(const QString& folder) {
    tandrel::FakeMainThread mainThread;
    tandrel::setStagingArea((folder + QStringLiteral("/staging")).toStdString());
    auto document = tandrel::SceneDocument::make();
    auto& scene = *document->scene();
    // The new scene's own group, "Main Group".
    tandrel::PlayerData screen;
    screen.name = "Left";
    scene.insertPlayer(screen, scene.groups().front(), false, nullptr);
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

// The names of the slides of the first composition in a scene tree, in list order.
std::vector<std::string> slideNames(const tandrel::Json& tree) {
    if (tree.is_object() && tree.contains("items") && tree.contains("slide")) {
        std::vector<std::string> names;
        for (const auto& item : tree["items"])
            if (item.contains("slide"))
                names.push_back(
                    tree["slide"][item.value("slide", std::string())].value("name", std::string()));
        return names;
    }
    if (tree.is_object() || tree.is_array())
        for (const auto& child : tree)
            if (auto names = slideNames(child); !names.empty())
                return names;
    return {};
}

// A cue performed from the web remote while the operator types a slide's name moves the selection to
// the cue's slide (and the inspector to the layer): the typed name goes to the slide it was typed for.
TEST_F(InspectorProgram, ANameBeingTypedWhenARemoteCueMovesTheSelectionGoesToItsSlide) {
    const QString package = makeCueShow(folder.path());
    const std::uint16_t port = tandrel::freeProgramPort();
    ASSERT_NE(port, 0);
    start(first, {QStringLiteral("-MediaServerPort"), QString::number(port),
                  QStringLiteral("-ShowWelcomeAtLaunch"), QStringLiteral("NO"), package});
    QString window;
    ASSERT_TRUE(windowShown(QStringLiteral("Show"), window));
    const QString name = QStringLiteral("itemInspector/nameTextField");
    ASSERT_TRUE(widgets().selectRow(QStringLiteral("slideListOutline"), 0));
    ASSERT_TRUE(widgets().clickWidget(name));
    xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+a")});
    xdotool(
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("Opening")});
    ASSERT_TRUE(programsReach([&] { return widgets().text(name) == QStringLiteral("Opening"); }))
        << widgets().lastAnswer().toStdString();

    const auto performed = tandrel::rawHTTPRequest(port, "POST", "/api/cue/C2");
    ASSERT_TRUE(performed);
    ASSERT_EQ(performed->status, 200);
    ASSERT_TRUE(programsReach([&] { return widgets().text(name) != QStringLiteral("Opening"); }))
        << "the cue never moved the selection";
    const QDateTime before = modified(package);
    pressKeys(window, QStringLiteral("ctrl+s"));
    ASSERT_TRUE(programsReach([&] { return modified(package) != before; }));
    EXPECT_EQ(slideNames(sceneTree(package)), (std::vector<std::string>{"Opening", "", ""}));
    ASSERT_TRUE(quitController(first, window));
}

} // namespace
