// The media explorer as the operator meets it in a running controller (on a virtual X display,
// driven with xdotool): the slide list's "Add Stream Slide…" opens it over the document window with
// the recent sources of earlier runs, its URL picker takes a typed address, and the chosen stream
// becomes a slide that the saved package holds and that the recents remember first.
#include "support/ControllerProgram.h"
#include "support/Eventually.h"

namespace {

using namespace tandrel::test;
using tandrel::eventually;

class MediaExplorerProgram : public ControllerProgramTest {
protected:
    void writeSettings(const tandrel::Json& settings) {
        QDir config(environment.value(QStringLiteral("XDG_CONFIG_HOME")));
        ASSERT_TRUE(config.mkpath(QStringLiteral("Tandrel")));
        QFile file(config.filePath(QStringLiteral("Tandrel/scene-tandrel.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(settings.dump()));
    }
    tandrel::Json settings() const {
        QFile file(environment.value(QStringLiteral("XDG_CONFIG_HOME")) +
                   QStringLiteral("/Tandrel/scene-tandrel.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = file.readAll();
        return tandrel::Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    }
};

TEST_F(MediaExplorerProgram, AStreamTypedInTheUrlPickerBecomesASlideOfTheSavedScene) {
    const QString package = makePackage(folder.path(), QStringLiteral("Show"));
    writeSettings(
        {{"NetworkExplorerRecents", {"rtsp://camera.local/main", "http://10.0.0.7/live/stage.m3u8"}},
         {"ShowWelcomeAtLaunch", false}});
    startOnFreePort(first, {package});
    QString window;
    ASSERT_TRUE(windowShown(QStringLiteral("Show"), window));
    QRect list;
    ASSERT_TRUE(programsReach(
        [&] { return !(list = widgets().rect(QStringLiteral("slideListOutline"))).isEmpty(); }));

    // A context click on the slide list's empty area, below its three rows, then its "Add Stream
    // Slide…".
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    click(list.center().x(), list.bottom() - list.height() / 8, "3");
    ASSERT_TRUE(widgets().clickMenuItem(QStringLiteral("Add Stream Slide…")));
    QString explorer;
    ASSERT_TRUE(programsReach([&] {
        return !(explorer = visibleWindow(QStringLiteral("Choose Media"))).isEmpty();
    })) << "the explorer did not open";
    saveScreen(QStringLiteral("media-explorer.png"));

    // "Open URL…" in its footer; a click that only takes the pointer back from an earlier drag on this
    // display is made again after a few seconds, and the last is waited for while the program works.
    QString picker;
    const auto pickerShown = [&] { return !(picker = visibleWindow(QStringLiteral("Open URL"))).isEmpty(); };
    for (int attempt = 0; attempt < 3 && picker.isEmpty(); ++attempt) {
        ASSERT_TRUE(widgets().clickWidget(QStringLiteral("mediaExplorerSheet/openUrlButton")));
        if (attempt < 2)
            eventually(pickerShown, std::chrono::seconds(5));
        else
            ASSERT_TRUE(programsReach(pickerShown)) << "the URL picker did not open";
    }
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), picker});
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
             QStringLiteral("http://127.0.0.1:8080/live/stream.m3u8")});
    saveScreen(QStringLiteral("url-picker.png"));
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(programsReach([&] {
        return visibleWindow(QStringLiteral("Choose Media")).isEmpty() &&
               !visibleWindow(QStringLiteral("Show*")).isEmpty();
    })) << "the choice added no slide";

    const QDateTime before = modified(package);
    pressKeys(window, QStringLiteral("ctrl+s"));
    ASSERT_TRUE(programsReach([&] { return modified(package) != before; }));
    // The package's slides were blank: only the new one has base layers.
    std::vector<tandrel::Json> slides;
    objectsWithKey(sceneTree(package), "bases", slides);
    std::vector<tandrel::Json> streams;
    for (const auto& slide : slides)
        if (slide.contains("base"))
            for (const auto& layer : slide["base"])
                if (layer.value("media", std::string()) == "http://127.0.0.1:8080/live/stream.m3u8")
                    streams.push_back(slide);
    ASSERT_EQ(streams.size(), 1u) << sceneTree(package).dump();
    EXPECT_EQ(streams.front().value("name", std::string()), "stream");

    ASSERT_TRUE(quitController(first, window));
    EXPECT_EQ(settings()["NetworkExplorerRecents"],
              tandrel::Json({"http://127.0.0.1:8080/live/stream.m3u8", "rtsp://camera.local/main",
                             "http://10.0.0.7/live/stage.m3u8"}))
        << "the typed address is the newest recent";
}

} // namespace
