// The open dialog chooses a scene package (a folder holding a scene file) as a whole, whether the operator
// enters it from the list or types its name, and walks into any other folder as usual.
#include "document/DocumentTypes.h"
#include "support/Eventually.h"
#include "support/TemporaryFolder.h"
#include "support/widgets/WidgetTestApplication.h"
#include "ui/shell/OpenSceneDialog.h"
#include "ui/shell/SceneFileChoice.h"

#include <QAbstractItemView>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace tandrel {
namespace {

class OpenSceneDialogTest : public WidgetTestCase {
protected:
    OpenSceneDialogTest() {
        std::filesystem::create_directories(package / "Media");
        std::ofstream(package / "Scene.plist") << "scene";
        std::filesystem::create_directories(plain);
    }

    // Opens the dialog over the shows folder; `operate` acts once its list shows that folder's entries.
    std::optional<std::filesystem::path> choose(const std::function<void(OpenSceneDialog&)>& operate) {
        OpenSceneDialog dialog;
        dialog.setDirectory(QString::fromStdString(shows.string()));
        std::optional<std::optional<std::filesystem::path>> chosen;
        dialog.ask([&chosen](std::optional<std::filesystem::path> file) { chosen = std::move(file); });
        QTimer::singleShot(0, &dialog, [&] { operate(dialog); });
        const auto answered = [&] {
            return eventually([&] {
                QCoreApplication::processEvents();
                return chosen.has_value();
            });
        };
        // Never left waiting: a dialog still open is cancelled, and its answer awaited.
        if (!answered()) {
            ADD_FAILURE() << "the dialog chose nothing";
            dialog.reject();
            answered();
        }
        return chosen.value_or(std::nullopt);
    }

    // Enters `name` from the list, as a double-click or Return does.
    static void enter(OpenSceneDialog& dialog, const QString& name) {
        auto* list = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
        ASSERT_NE(list, nullptr);
        auto* model = qobject_cast<QFileSystemModel*>(list->model());
        ASSERT_NE(model, nullptr);
        const QModelIndex entry = model->index(dialog.directory().filePath(name));
        ASSERT_TRUE(entry.isValid());
        list->setCurrentIndex(entry);
        emit list->activated(entry);
    }

    TemporaryFolder root;
    std::filesystem::path shows = root.path() / "Shows";
    std::filesystem::path package = shows / ("Gala." + std::string(scenePackageExtension));
    std::filesystem::path plain = shows / "Plain";
};

TEST_F(OpenSceneDialogTest, EnteringOrTypingAPackageChoosesIt) {
    EXPECT_TRUE(isScenePackage(package));
    EXPECT_FALSE(isScenePackage(plain));
    EXPECT_FALSE(isScenePackage(package / "Scene.plist"));

    const QString name = QString::fromStdString(package.filename().string());
    std::filesystem::path walked;
    EXPECT_EQ(choose([&](OpenSceneDialog& dialog) { enter(dialog, name); }), package);

    EXPECT_EQ(choose([&](OpenSceneDialog& dialog) {
                  dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
                  dialog.accept();
              }),
              package);

    // Its name without the extension, as the dialog lists it, chooses it too.
    EXPECT_EQ(
        choose([&](OpenSceneDialog& dialog) {
            dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("Gala"));
            dialog.accept();
        }),
        package);

    // A folder inside it typed is never shown: the package is selected where it lies.
    QString field;
    EXPECT_EQ(choose([&](OpenSceneDialog& dialog) {
                  dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                      ->setText(QString::fromStdString((package / "Media").string()));
                  dialog.accept();
                  // Once the dialog names the package, as its look of the name found it.
                  auto* left = new QTimer(&dialog);
                  QObject::connect(left, &QTimer::timeout, &dialog, [&] {
                      field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
                      walked = dialog.directory().absolutePath().toStdString();
                      if (field == name)
                          dialog.reject();
                  });
                  left->start(1);
              }),
              std::nullopt);
    EXPECT_EQ(walked, shows);
    EXPECT_EQ(field, name);

    // Any other folder is walked into; the dialog stays open there.
    EXPECT_EQ(choose([&](OpenSceneDialog& dialog) {
                  enter(dialog, QStringLiteral("Plain"));
                  walked = dialog.directory().absolutePath().toStdString();
                  dialog.reject();
              }),
              std::nullopt);
    EXPECT_EQ(walked, plain);
}

} // namespace
} // namespace tandrel
