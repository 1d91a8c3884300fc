#pragma once
// The application shell on Qt's offscreen platform, with a network that finds nothing, settings in
// memory and alerts answered by the test.
#include "app/Alert.h"
#include "app/CurrentScene.h"
#include "document/KeptPlaces.h"
#include "document/SceneDocument.h"
#include "model/PlayerDirectory.h"
#include "model/Scene.h"
#include "model/foundation/QuitBegun.h"
#include "model/foundation/UserDefaults.h"
#include "support/Eventually.h"
#include "support/ManualMainQueue.h"
#include "support/StagingAreaFixture.h"
#include "support/widgets/WidgetTestApplication.h"
#include "ui/shell/ApplicationShell.h"
#include "ui/shell/DocumentController.h"
#include "ui/window/SceneDocumentWindowController.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

#include <memory>
#include <vector>

namespace tandrel {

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
    ApplicationShellTest() {
        widgetTestApplication();
        setKeptPlacesFolder(root.path() / "state");
    }
    // A quit or termination the case made is its own.
    ~ApplicationShellTest() override {
        quitBegun::clear();
        Scene::setCurrent(nullptr);
        setKeptPlacesFolder(std::nullopt);
    }

    FakeMainThread main;
    NotificationCenter center;
    UserDefaults defaults{std::make_unique<InMemoryUserDefaultsStorage>(), center};
    QuietNetwork network;
    CurrentScene current{network, network, center};
};

// Notes every alert and answers it with `answer`, as it stands when asked, from the event loop, as the
// operator's click comes. Answers not yet given go with it.
struct RecordedAlerts final : AlertPresenter {
    std::vector<Alert> shown;
    std::size_t answer = 0;
    QObject answering;
    void ask(const Alert& alert, Answered answered) override {
        shown.push_back(alert);
        if (answered)
            QTimer::singleShot(0, &answering, [answered, button = answer] { answered(button); });
    }
};

// Lets the answers given come, and what follows them (a further question answered at once) too.
inline void letAnswersCome() {
    for (int pass = 0; pass < 8; ++pass)
        QCoreApplication::processEvents();
}

// Waits until the documents' file work ended and what follows each job ran.
inline void settle(DocumentController& documents) {
    letAnswersCome();
    ASSERT_TRUE(eventually([&] {
        QCoreApplication::processEvents();
        return !documents.hasFileWork();
    })) << "the file work does not end";
}

// The document window that shows `document`.
inline SceneDocumentWindowController* windowOf(const std::shared_ptr<SceneDocument>& document) {
    for (QWidget* candidate : QApplication::topLevelWidgets())
        if (auto* window = dynamic_cast<SceneDocumentWindowController*>(candidate))
            if (window->sceneDocument() == document)
                return window;
    return nullptr;
}

// Becomes the active window as the operator's click on it makes it.
inline bool becomeKey(const std::shared_ptr<SceneDocument>& document) {
    auto* window = windowOf(document);
    window->activateWindow();
    return eventually([&] {
        QCoreApplication::processEvents();
        return window->isActiveWindow();
    });
}

// The shell's command named `name` (an object name), as the operator's keys give it; none when it has
// no such command.
inline QAction* shellCommand(ApplicationShell& shell, const char* name) {
    for (QAction* action : shell.commonActions())
        if (action->objectName() == QLatin1String(name))
            return action;
    return nullptr;
}

} // namespace tandrel
