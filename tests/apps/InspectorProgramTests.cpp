// The item inspector of a running controller (on a virtual X display, driven with xdotool): a slide
// selected in the slide list is renamed in the inspector's name field; the Edit menu's Undo and Redo
// take the rename back and forth, and the saved package differs from the original by the new name
// alone. A picture of the inspector column is kept beside the test's output. Digits typed after a
// click on a greyed field of the player inspector perform no cue.
#include "support/ControllerProgram.h"
#include "support/Eventually.h"
#include "support/PortHolder.h"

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

TEST_F(InspectorProgram, DigitsTypedAfterAClickOnAGreyedFieldPerformNoCue) {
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

    // The screen selected: its own layout is not a margin box, so its margins are greyed.
    ASSERT_TRUE(widgets().selectRow(QStringLiteral("playerListOutline"), QStringLiteral("0.0")));
    ASSERT_TRUE(programsReach([&] { return widgets().text(caption).startsWith(QStringLiteral("Left ")); }))
        << widgets().lastAnswer().toStdString();
    const QString before = widgets().text(caption).mid(5);
    ASSERT_TRUE(widgets().clickWidget(QStringLiteral("playerInspector/marginStepper")));
    for (const char* typed : {"2", "0.1"})
        xdotool(
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QLatin1String(typed)});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    // Selecting the group, after the keys, names it in the caption: by then the keys have been
    // handled.
    ASSERT_TRUE(widgets().selectRow(QStringLiteral("playerListOutline"), QStringLiteral("0")));
    ASSERT_TRUE(programsReach([&] {
        return widgets().text(caption).startsWith(QStringLiteral("Main Group "));
    })) << widgets().lastAnswer().toStdString();
    EXPECT_EQ(widgets().text(caption).mid(11).toStdString(), before.toStdString()) << "a cue was performed";

    // The list's digits still perform cues.
    xdotool({QStringLiteral("key"), QStringLiteral("2")});
    EXPECT_TRUE(programsReach([&] {
        return widgets().text(caption) == QStringLiteral("Main Group Slide 3");
    })) << widgets().lastAnswer().toStdString();
    ASSERT_TRUE(quitController(first, window));
}

} // namespace
