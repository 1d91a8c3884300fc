// The application at launch: the documents it is given, else the welcome window, else (the welcome
// window switched off) a new document, so a window always shows; the appearance setting switches
// the palette while it runs; quitting empties the staging area.
#include "app/ApplicationSettings.h"
#include "app/CurrentScene.h"
#include "model/PlayerDirectory.h"
#include "model/Scene.h"
#include "model/foundation/UserDefaults.h"
#include "support/StagingAreaFixture.h"
#include "support/widgets/WidgetTestApplication.h"
#include "ui/shell/ApplicationShell.h"
#include "ui/shell/DocumentController.h"
#include "ui/shell/WelcomeWindow.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace tandrel {
namespace {

struct QuietNetwork final : SceneDirectory, SceneMediaServer {
    std::shared_ptr<Scene> scene;
    void stop() override {}
    void setScene(const std::shared_ptr<Scene>& next) override { scene = next; }
    void start() override {}
    std::shared_ptr<PlayerDirectory> directory() override { return nullptr; }
    void serve(const std::shared_ptr<Scene>&) override {}
};

class ApplicationShellTest : public StagingAreaFixture {
protected:
    ApplicationShellTest() { widgetTestApplication(); }
    ~ApplicationShellTest() override { Scene::setCurrent(nullptr); }

    FakeMainThread main;
    NotificationCenter center;
    UserDefaults defaults{std::make_unique<InMemoryUserDefaultsStorage>(), center};
    QuietNetwork network;
    CurrentScene current{network, network, center};
};

TEST_F(ApplicationShellTest, LaunchShowsTheWelcomeWindowOrElseANewDocument) {
    {
        ApplicationShell shell(defaults, current);
        shell.launch({});
        EXPECT_TRUE(shell.welcomeWindow().isVisible());
        EXPECT_EQ(shell.documents().documentCount(), 0u);
        EXPECT_EQ(current.scene(), nullptr);
    }
    defaults.set(showWelcomeAtLaunchKey, false);
    ApplicationShell shell(defaults, current);
    shell.launch({});
    EXPECT_EQ(shell.documents().documentCount(), 1u);
    EXPECT_NE(current.scene(), nullptr);
    EXPECT_EQ(network.scene, current.scene());
}

TEST_F(ApplicationShellTest, AppearanceFollowsTheSettingLive) {
    ApplicationShell shell(defaults, current);
    shell.launch({});
    const QColor system = QApplication::palette().color(QPalette::Window);
    defaults.set(appAppearanceKey, 2);
    QCoreApplication::processEvents();
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 100);
    defaults.set(appAppearanceKey, 5);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), system);
    defaults.set(appAppearanceKey, 2);
    defaults.remove(appAppearanceKey);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), system);
}

TEST_F(ApplicationShellTest, QuittingEmptiesTheStagingArea) {
    for (const char* name : {"Media-Old", "Media-PersistentCache"})
        std::filesystem::create_directories(area() / name / "clip");
    ApplicationShell shell(defaults, current);
    shell.launch({});
    shell.terminate();
    EXPECT_FALSE(shell.welcomeWindow().isVisible());
    EXPECT_FALSE(std::filesystem::exists(area() / "Media-Old"));
    EXPECT_FALSE(std::filesystem::exists(area() / "Media-PersistentCache"));
}

} // namespace
} // namespace tandrel
