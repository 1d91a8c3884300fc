#include "ui/shell/DocumentController.h"

#include "app/CurrentScene.h"
#include "app/RecentDocuments.h"
#include "document/DocumentTypes.h"
#include "document/SceneDocument.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "ui/shell/QtAlertPresenter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QVBoxLayout>

namespace tandrel {

namespace {

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// Answers the format questions of a read with alerts and a save dialog.
class DialogInteraction final : public DocumentInteraction {
public:
    explicit DialogInteraction(AlertPresenter& alerts) : alerts_(alerts) {}

    AlertResponse askFormatChange(const FormatQuestion& question) override {
        Alert alert{Alert::Style::warning, question.message, question.informativeText, {}};
        for (const auto& button : question.buttons)
            alert.buttons.push_back(button.title);
        auto chosen = alerts_.run(alert);
        return static_cast<AlertResponse>(static_cast<int>(AlertResponse::firstButton) +
                                          static_cast<int>(chosen));
    }
    CopyLocationAnswer chooseCopyLocation(const CopyLocationRequest& request) override {
        QString file = QFileDialog::getSaveFileName(nullptr, qt(request.title),
                                                    qt((request.directory / request.name).string()));
        if (file.isEmpty())
            return {};
        return {true, std::filesystem::path(file.toStdString())};
    }
    void presentError(const DocumentError& error) override {
        alerts_.run({Alert::Style::warning, "The document could not be saved.", error.what(), {"OK"}});
    }

private:
    AlertPresenter& alerts_;
};

// The plain stand-in for the document window: the document's name and its groups.
class PlainDocumentWindow final : public QMainWindow {
public:
    PlainDocumentWindow(const SceneDocument& document, std::function<void(QWidget*)> closed)
        : closed_(std::move(closed)) {
        setObjectName(QStringLiteral("documentWindow"));
        setWindowTitle(qt(document.displayName()));
        setAccessibleName(windowTitle());
        auto* content = new QWidget(this);
        auto* layout = new QVBoxLayout(content);
        auto* title = new QLabel(qt(document.displayName()), content);
        QFont font = title->font();
        font.setPointSizeF(font.pointSizeF() * 1.6);
        font.setBold(true);
        title->setFont(font);
        layout->addWidget(title);
        for (const auto& group : document.scene()->groups())
            layout->addWidget(new QLabel(
                qt(group->name() + " — " + std::to_string(group->players().size()) + " player(s)"), content));
        layout->addStretch(1);
        setCentralWidget(content);
        resize(640, 400);
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        QMainWindow::closeEvent(event);
        if (event->isAccepted() && closed_)
            closed_(this);
    }

private:
    std::function<void(QWidget*)> closed_;
};

} // namespace

struct DocumentController::OpenWindow {
    std::shared_ptr<SceneDocument> document;
    std::unique_ptr<QWidget> window;
};

DocumentController::DocumentController(UserDefaults& defaults, CurrentScene& currentScene,
                                       AlertPresenter& alerts, QObject* parent)
    : QObject(parent), defaults_(defaults), currentScene_(currentScene), alerts_(alerts) {}

DocumentController::~DocumentController() {
    for (auto& open : windows_)
        open->document->close();
}

std::vector<std::filesystem::path> DocumentController::recentDocuments() const {
    return RecentDocuments(defaults_).paths();
}

bool DocumentController::newDocument() {
    show(SceneDocument::make());
    return true;
}

bool DocumentController::openDocument(const std::filesystem::path& file) {
    auto document = SceneDocument::make();
    try {
        document->open(file, std::make_shared<DialogInteraction>(alerts_));
    } catch (const DocumentError& error) {
        document->close();
        if (error.code == DocumentError::Code::quitRequested)
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        else if (error.code != DocumentError::Code::userCancelled)
            alerts_.run({Alert::Style::warning,
                         "The document “" + file.filename().string() + "” could not be opened.",
                         error.what(),
                         {"OK"}});
        return false;
    }
    RecentDocuments(defaults_).note(std::filesystem::absolute(file));
    show(std::move(document));
    return true;
}

void DocumentController::openWithDialog(QWidget* parent) {
    QString filter = QStringLiteral("Scenes (*.") + qt(std::string(scenePackageExtension)) +
                     QStringLiteral(" *.") + qt(std::string(gammaToolExtension)) + QStringLiteral(")");
    QString file = QFileDialog::getOpenFileName(parent, QStringLiteral("Open Scene"), QString(), filter);
    if (!file.isEmpty())
        openDocument(file.toStdString());
}

bool DocumentController::saveDocument(const std::shared_ptr<SceneDocument>& document,
                                      const std::filesystem::path& file) {
    try {
        document->save(file, DocumentType::scenePackage, SceneDocument::SaveOperation::saveAs);
    } catch (const DocumentError& error) {
        alerts_.run({Alert::Style::warning,
                     "The document “" + document->displayName() + "” could not be saved.",
                     error.what(),
                     {"OK"}});
        return false;
    }
    RecentDocuments(defaults_).note(std::filesystem::absolute(file));
    for (const auto& open : windows_)
        if (open->document == document)
            open->window->setWindowTitle(qt(document->displayName()));
    return true;
}

void DocumentController::saveActiveDocument() {
    if (windows_.empty())
        return;
    auto active = std::find_if(windows_.begin(), windows_.end(),
                               [](const auto& open) { return open->window->isActiveWindow(); });
    const auto& open = active == windows_.end() ? windows_.back() : *active;
    std::optional<std::filesystem::path> file = open->document->fileURL();
    if (!file) {
        QString extension = qt(std::string(scenePackageExtension));
        QString chosen =
            QFileDialog::getSaveFileName(open->window.get(), QStringLiteral("Save Scene"),
                                         qt(open->document->displayName() + ".") + extension,
                                         QStringLiteral("Scenes (*.") + extension + QStringLiteral(")"));
        if (chosen.isEmpty())
            return;
        if (!chosen.endsWith(QLatin1Char('.') + extension))
            chosen += QLatin1Char('.') + extension;
        file = chosen.toStdString();
    }
    saveDocument(open->document, *file);
}

std::vector<std::shared_ptr<SceneDocument>> DocumentController::documents() const {
    std::vector<std::shared_ptr<SceneDocument>> list;
    for (const auto& open : windows_)
        list.push_back(open->document);
    return list;
}

void DocumentController::show(std::shared_ptr<SceneDocument> document) {
    auto open = std::make_unique<OpenWindow>();
    open->document = std::move(document);
    auto window = std::make_unique<PlainDocumentWindow>(*open->document,
                                                        [this](QWidget* closed) { windowClosed(closed); });
    if (decorate_)
        decorate_(*window);
    window->show();
    open->window = std::move(window);
    currentScene_.setScene(open->document->scene());
    windows_.push_back(std::move(open));
}

void DocumentController::windowClosed(QWidget* window) {
    auto found = std::find_if(windows_.begin(), windows_.end(),
                              [window](const auto& open) { return open->window.get() == window; });
    if (found == windows_.end())
        return;
    if (currentScene_.scene() == (*found)->document->scene())
        currentScene_.setScene(nullptr);
    (*found)->document->close();
    // The window is in its own close handling: it goes once that is done.
    (*found)->window.release()->deleteLater();
    windows_.erase(found);
    if (windows_.empty())
        emit lastDocumentClosed();
}

} // namespace tandrel
