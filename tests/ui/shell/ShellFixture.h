#pragma once
// The application shell on Qt's offscreen platform, with a network that finds nothing, settings in
// memory and alerts answered by the test.
#include "app/Alert.h"
#include "app/CurrentScene.h"
#include "document/KeptPlaces.h"
#include "document/SceneDocument.h"
#include "model/PlayerDirectory.h"
#include "model/Scene.h"
#include "model/foundation/UserDefaults.h"
#include "support/Eventually.h"
#include "support/ManualMainQueue.h"
#include "support/StagingAreaFixture.h"
#include "support/widgets/WidgetTestApplication.h"
#include "ui/shell/DocumentController.h"
#include "ui/window/SceneDocumentWindowController.h"

#include <QApplication>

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
    ~ApplicationShellTest() override {
        Scene::setCurrent(nullptr);
        setKeptPlacesFolder(std::nullopt);
    }

    FakeMainThread main;
    NotificationCenter center;
    UserDefaults defaults{std::make_unique<InMemoryUserDefaultsStorage>(), center};
    QuietNetwork network;
    CurrentScene current{network, network, center};
};

struct RecordedAlerts final : AlertPresenter {
    std::vector<Alert> shown;
    std::size_t answer = 0; // the button every alert is answered with
    std::size_t run(const Alert& alert) override {
        shown.push_back(alert);
        return answer;
    }
};

// Waits until the documents' file work ended and what follows each job ran.
inline void settle(DocumentController& documents) {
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

} // namespace tandrel
