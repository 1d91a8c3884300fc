// The slide list as the operator meets it in a running controller (on a virtual X display, driven
// with xdotool) linked to a real headless player on loopback ports: pictures dragged from another
// program become slides named after them, "Add Cue" marks a new cue above the selected slide, its
// digit key performs it even while the list has the focus and the player announces the slide after
// the mark, Ctrl+Z takes the cue away again, a slide row dragged onto another lands after it and
// Ctrl+Z moves it back, and the saved package holds the items in the order the list showed. A
// still dropped into a new document, saved, undone, saved, redone and saved is in the package. A
// large still dropped becomes a slide once its pixels decoded off the window's thread, and one whose
// pixels do not decode is refused in the import sheet with its reason.
#include "LinkedPlayerProgram.h"
#include "support/Eventually.h"
#include "support/HugePng.h"
#include "support/RawHTTPClient.h"
#include "support/TestOutput.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

namespace {

using namespace tandrel::test;

constexpr const char* slideListPlayerGuid = "SlideListTestNode";

using SlideListProgram = LinkedPlayerProgramTest;
// A controller started with `arguments` and a new document opened in it: the document's window
// and where its slide list is.
class NewDocumentProgram : public ControllerProgramTest {
protected:
    void openNewDocument(const QStringList& arguments = {}) {
        start(first, arguments);
        QString welcome;
        ASSERT_TRUE(windowShown(QStringLiteral("Welcome to Scene Tandrel"), welcome));
        pressKeys(welcome, QStringLiteral("ctrl+n"));
        ASSERT_TRUE(windowShown(QStringLiteral("Untitled"), window));
        ASSERT_TRUE(programsReach([&] { return !(listArea = widgets().rect(list)).isEmpty(); }));
    }

    const QString list = QStringLiteral("slideListOutline");
    QString window;
    QRect listArea;
};

using SavedMediaProgram = NewDocumentProgram;
using StillImportProgram = NewDocumentProgram;

// The names of the saved composition's items, in order.
std::vector<std::string> savedItemNames(const QString& package) {
    std::vector<tandrel::Json> compositions;
    objectsWithKey(sceneTree(package), "items", compositions);
    std::erase_if(compositions, [](const tandrel::Json& found) { return !found.contains("slide"); });
    std::vector<std::string> names;
    if (compositions.empty())
        return names;
    const tandrel::Json& composition = compositions.front();
    // Each item names its kind ("slide", "cue") and its identifier.
    for (const auto& item : composition["items"])
        for (const auto& [kind, identifier] : item.items()) {
            const tandrel::Json& entry =
                composition[kind == "cue" ? "cueMark" : "slide"][identifier.get<std::string>()];
            names.push_back(entry.value("name", std::string("(unnamed)")));
        }
    return names;
}

// The slide the saved group is on, counted from 1.
std::optional<int> savedSlideNumber(const QString& package) {
    std::vector<tandrel::Json> players;
    objectsWithKey(sceneTree(package), "slideNumber", players);
    if (players.empty() || !players.front()["slideNumber"].is_number())
        return std::nullopt;
    return players.front()["slideNumber"].get<int>();
}

TEST_F(SlideListProgram, DroppedPicturesBecomeSlidesACueIsMarkedPerformedAndUndone) {
    const QString package =
        makePackage(folder.path(), QStringLiteral("Show"), {}, linkedScreen(slideListPlayerGuid));
    QStringList files;
    for (const char* name : {"Red", "Green", "Blue"}) {
        files << folder.path() + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png");
        QImage picture(64, 36, QImage::Format_RGB32);
        picture.fill(QColor(QString::fromLatin1(name).toLower()));
        ASSERT_TRUE(picture.save(files.back()));
    }
    startLinked(package, slideListPlayerGuid);
    QString window;
    ASSERT_TRUE(windowShown(QStringLiteral("Show"), window));
    const QString list = QStringLiteral("slideListOutline");
    QRect listArea;
    ASSERT_TRUE(programsReach([&] { return !(listArea = widgets().rect(list)).isEmpty(); }));

    // Over the list's empty area below its rows: three slides more.
    ASSERT_TRUE(dropFiles(files, QPoint(listArea.center().x(), listArea.bottom() - listArea.height() / 8),
                          widgets(), environment, [&] { return widgets().rowCount(list) == 6; }));

    // Keys pressed at once may land in one undo step: each step is saved before the next.
    auto saved = [&] {
        const QDateTime before = modified(package);
        pressKeys(window, QStringLiteral("ctrl+s"));
        return programsReach([&] { return modified(package) != before; });
    };
    ASSERT_TRUE(saved());
    const std::vector<std::string> dropped{"(unnamed)", "(unnamed)", "(unnamed)", "Red", "Green", "Blue"};
    ASSERT_EQ(savedItemNames(package), dropped);

    // The second slide selected, then the toolbar's Add ▸ Add Cue: its mark goes above that slide.
    ASSERT_TRUE(widgets().selectRow(list, 1));
    ASSERT_TRUE(widgets().clickWidget(QStringLiteral("documentToolbar/add")));
    ASSERT_TRUE(widgets().clickMenuItem(QStringLiteral("Add Cue")));
    ASSERT_TRUE(programsReach([&] { return widgets().rowCount(list) == 7; })) << "no cue was added";
    ASSERT_TRUE(saved());
    ASSERT_EQ(savedItemNames(package), (std::vector<std::string>{"(unnamed)", "Cue 1", "(unnamed)",
                                                                 "(unnamed)", "Red", "Green", "Blue"}));
    saveScreen(QStringLiteral("slide-list.png"));

    // Blue selected sends the group there; the cue's digit key sends it to the slide after the mark,
    // and the player announces it (counted from 0).
    ASSERT_TRUE(widgets().selectRow(list, 6));
    ASSERT_TRUE(saved());
    EXPECT_EQ(savedSlideNumber(package), 6);
    EXPECT_TRUE(playerOn(5)) << "the player is not on the selected slide";
    pressKeys(window, QStringLiteral("1"));
    ASSERT_TRUE(saved());
    EXPECT_EQ(savedSlideNumber(package), 2) << "the cue was not performed";
    EXPECT_TRUE(playerOn(1)) << "the player did not go to the cue's slide";

    // The cue list popover from the toolbar's "Cues", for the screenshot.
    ASSERT_TRUE(widgets().clickWidget(QStringLiteral("documentToolbar/cueList")));
    ASSERT_TRUE(programsReach([&] { return !widgets().rect(QStringLiteral("cueListOutline")).isEmpty(); }))
        << "the cue list did not open";
    saveScreen(QStringLiteral("cue-list.png"));
    pressKeys(window, QStringLiteral("Escape"));
    ASSERT_TRUE(programsReach([&] { return widgets().rect(QStringLiteral("cueListOutline")).isEmpty(); }))
        << "the cue list did not close";

    // Ctrl+Z takes the new cue and its mark away in one step.
    pressKeys(window, QStringLiteral("ctrl+z"));
    ASSERT_TRUE(saved());
    EXPECT_EQ(savedItemNames(package), dropped);

    // Blue dragged onto the first slide's row lands after it; Ctrl+Z puts it back.
    ASSERT_TRUE(widgets().selectRow(list, 5));
    ASSERT_TRUE(widgets().dragAndDrop(widgets().row(list, 5).center(), widgets().row(list, 0).center()));
    ASSERT_TRUE(saved());
    saveScreen(QStringLiteral("slide-list-dragged.png"));
    EXPECT_EQ(savedItemNames(package),
              (std::vector<std::string>{"(unnamed)", "Blue", "(unnamed)", "(unnamed)", "Red", "Green"}));
    pressKeys(window, QStringLiteral("ctrl+z"));
    ASSERT_TRUE(saved());
    EXPECT_EQ(savedItemNames(package), dropped);

    // Quitting may save the slide the undo sent the group back to; the items stay as they were.
    EXPECT_TRUE(quitController(first, window));
    EXPECT_EQ(savedItemNames(package), dropped);
}

// The package's media files, by name.
QStringList packageMedia(const QString& package) {
    return QDir(package + QStringLiteral("/Media")).entryList(QDir::Files, QDir::Name);
}

// The media names the saved scene's layers show.
QStringList savedMediaNames(const QString& package) {
    std::vector<tandrel::Json> layers;
    objectsWithKey(sceneTree(package), "media", layers);
    QStringList names;
    for (const auto& layer : layers)
        if (layer["media"].is_string())
            names << QString::fromStdString(layer["media"].get<std::string>());
    names.sort();
    return names;
}

// The operator's steps: a new document, a still dropped on the slide list, saved; Ctrl+Z back to the
// first step, Ctrl+S; Ctrl+Shift+Z, Ctrl+S. The package holds the still again and the media server
// serves it.
TEST_F(SavedMediaProgram, AStillUndoneAcrossASaveAndRedoneIsSavedAgain) {
    const QString still = folder.path() + QStringLiteral("/Red.png");
    QImage picture(64, 36, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(still));
    const std::uint16_t port = tandrel::freeProgramPort();
    ASSERT_NE(port, 0);
    ASSERT_NO_FATAL_FAILURE(openNewDocument({QStringLiteral("-MediaServerPort"), QString::number(port)}));
    const int rows = widgets().rowCount(list);
    ASSERT_TRUE(dropFiles({still}, QPoint(listArea.center().x(), listArea.bottom() - listArea.height() / 8),
                          widgets(), environment, [&] { return widgets().rowCount(list) == rows + 1; }));

    // The first save asks where the package goes.
    const QString package = folder.path() + QStringLiteral("/Show.tandrelscene");
    pressKeys(window, QStringLiteral("ctrl+s"));
    QString dialog;
    ASSERT_TRUE(windowShown(QStringLiteral("Save Scene"), dialog));
    ASSERT_TRUE(widgets().clickWidget(QStringLiteral("fileNameEdit")));
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), package});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(programsReach([&] { return QFileInfo::exists(package + QStringLiteral("/Scene.plist")); }));
    ASSERT_TRUE(windowShown(QStringLiteral("Show"), window));
    const QStringList dropped = savedMediaNames(package);
    ASSERT_EQ(dropped.size(), 1);
    ASSERT_TRUE(packageMedia(package).contains(dropped.front()));

    auto saved = [&] {
        const QDateTime before = modified(package);
        pressKeys(window, QStringLiteral("ctrl+s"));
        return programsReach([&] { return modified(package) != before; });
    };
    pressKeys(window, QStringLiteral("ctrl+z"));
    ASSERT_TRUE(programsReach([&] { return widgets().rowCount(list) == rows; }));
    ASSERT_TRUE(saved());
    EXPECT_TRUE(savedMediaNames(package).isEmpty());
    pressKeys(window, QStringLiteral("ctrl+shift+z"));
    ASSERT_TRUE(programsReach([&] { return widgets().rowCount(list) == rows + 1; }));
    ASSERT_TRUE(saved());
    EXPECT_EQ(savedMediaNames(package), dropped);
    EXPECT_TRUE(packageMedia(package).contains(dropped.front()))
        << "the package lacks the still its scene names: " << packageMedia(package).join(u' ').toStdString();
    const auto served = tandrel::rawHTTPRequest(port, "GET", "/media/" + dropped.front().toStdString());
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    EXPECT_TRUE(quitController(first, window));
}

// The operator drops a 24-megapixel still, then one whose header is sound and whose pixels are
// noise: the first becomes a slide, the second is refused with its reason and makes none.
TEST_F(StillImportProgram, ALargeStillBecomesASlideAndOneWhosePixelsFailIsRefusedWithItsReason) {
    auto written = [&](const QString& name, const std::string& bytes) {
        const QString path = folder.path() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) &&
                    file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size()));
        return path;
    };
    const QString large =
        written(QStringLiteral("Large.png"), tandrel::testing::hugePngPicture(40, 80, 160, 6000, 4000));
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    for (qsizetype at = png.indexOf("IDAT") + 8; at < png.size() - 16; ++at)
        png[at] = char(at * 37);
    const QString noise = written(QStringLiteral("Noise.png"), png.toStdString());

    ASSERT_NO_FATAL_FAILURE(openNewDocument());
    const int rows = widgets().rowCount(list);
    const QPoint below(listArea.center().x(), listArea.bottom() - listArea.height() / 8);
    ASSERT_TRUE(dropFiles({large}, below, widgets(), environment,
                          [&] { return widgets().rowCount(list) == rows + 1; }));

    const QString sheet = QStringLiteral("importFailureSheet/qt_msgbox_informativelabel");
    const QString refusal = QStringLiteral(
        "The file \"Noise.png\" was not added: the picture cannot be decoded: its data is damaged.");
    ASSERT_TRUE(
        dropFiles({noise}, below, widgets(), environment, [&] { return widgets().text(sheet) == refusal; }));
    screenshot().save(testOutputPath(QStringLiteral("still-import-refused.png")));
    EXPECT_EQ(widgets().rowCount(list), rows + 1) << "a slide was made of the refused still";
    ASSERT_TRUE(widgets().clickItem(QStringLiteral("importFailureSheet"), QStringLiteral("OK")));
    ASSERT_TRUE(programsReach([&] { return widgets().rect(sheet).isEmpty(); }));
    EXPECT_TRUE(quitController(first, window));
}

} // namespace
